#pragma once
#include <QObject>

namespace vesk {

class TrayMenu;

// Window and application actions the views may ask for.
class Shell : public QObject {
    Q_OBJECT
public:
    explicit Shell(TrayMenu &tray, QObject *parent = nullptr) : QObject(parent), m_tray(tray) {}
    Q_INVOKABLE void quit();
    Q_INVOKABLE void hideWindow();
    Q_INVOKABLE void showWindow();

private:
    TrayMenu &m_tray;
};

} // namespace vesk

#pragma once
#include "app/foundation/viewservices.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vesk {

class TrayMenu;

// Window and application actions the views may ask for.
class Shell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The one the composition root bound to the asking engine.
    static Shell *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<Shell>(engine); }
    explicit Shell(TrayMenu &tray, QObject *parent = nullptr) : QObject(parent), m_tray(tray) {}
    Q_INVOKABLE void quit();
    Q_INVOKABLE void hideWindow();
    Q_INVOKABLE void showWindow();

private:
    TrayMenu &m_tray;
};

} // namespace vesk

#pragma once
#include <QObject>

namespace vesk {

// Window and application actions the views may ask for.
class Shell : public QObject {
    Q_OBJECT
public:
    static Shell *instance();
    Q_INVOKABLE void quit();
    Q_INVOKABLE void hideWindow();
    Q_INVOKABLE void showWindow();

private:
    using QObject::QObject;
};

} // namespace vesk

#include "app/foundation/appactivity.h"

#include <QGuiApplication>

namespace vesk {

AppActivity::AppActivity(QObject *parent) : QObject(parent) {
    // The one place that reads the application itself; its signal carries
    // every change, so the state is followed rather than asked for.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app) return;
    m_state = QGuiApplication::applicationState();
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        m_state = state;
        emit stateChanged(state);
    });
}

} // namespace vesk

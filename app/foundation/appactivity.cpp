#include "app/foundation/appactivity.h"

#include <QGuiApplication>

namespace vesk {

AppActivity::AppActivity(QGuiApplication *application, QObject *parent) : QObject(parent) {
    if (!application) return;
    // Its signal carries every change, so the state is followed rather than
    // asked for again.
    m_state = application->applicationState();
    connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        m_state = state;
        emit stateChanged(state);
    });
}

} // namespace vesk

#pragma once
#include <QObject>

class QGuiApplication;

namespace vesk {

// Whether the application is the one the user works with, and each change of
// that (a return from the background or from a suspend among them), as the
// running graphical application it is given reports it. The runner hands that
// application to the composition root; a process without one (benchmarks,
// headless tests) gives none, and its activity is never active.
class AppActivity : public QObject {
    Q_OBJECT
public:
    explicit AppActivity(QGuiApplication *application, QObject *parent = nullptr);

    Qt::ApplicationState state() const { return m_state; }
    bool active() const { return m_state == Qt::ApplicationActive; }

Q_SIGNALS:
    void stateChanged(Qt::ApplicationState state);

private:
    Qt::ApplicationState m_state = Qt::ApplicationInactive;
};

} // namespace vesk

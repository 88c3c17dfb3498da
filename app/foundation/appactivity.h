#pragma once
#include <QObject>

namespace vesk {

// Whether the application is the one the user works with, and each change of
// that (a return from the background or from a suspend among them), as the
// running graphical application reports it. The composition root builds the
// one the features follow; a process without a graphical application is
// never active.
class AppActivity : public QObject {
    Q_OBJECT
public:
    explicit AppActivity(QObject *parent = nullptr);

    Qt::ApplicationState state() const { return m_state; }
    bool active() const { return m_state == Qt::ApplicationActive; }

Q_SIGNALS:
    void stateChanged(Qt::ApplicationState state);

private:
    Qt::ApplicationState m_state = Qt::ApplicationInactive;
};

} // namespace vesk

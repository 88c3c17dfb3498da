#pragma once
#include <QObject>
#include <QStringList>

namespace vesk {

// Incoming links handed over by the runner (command line, a second launch,
// the test automation). Links that arrive before anyone listens are kept, in
// arrival order, until the listener takes them.
class LinkSource : public QObject {
    Q_OBJECT
public:
    void deliver(const QString &link);
    // Starts listening: returns the links kept so far; later ones are signalled.
    QStringList attach();
    bool attached() const { return m_attached; }

Q_SIGNALS:
    void linkReceived(const QString &link);

private:
    QStringList m_pending;
    bool m_attached = false;
};

} // namespace vesk

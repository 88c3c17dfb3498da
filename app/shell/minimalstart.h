#pragma once
#include <QObject>

namespace vesk {

// Finishes start-up from the start page: the first navigation (the launching
// link or home) and the initialised signal. In a test build the automation
// may hold it until told to go on, so that early links can be observed.
class MinimalStart : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)
public:
    static MinimalStart &instance();
    Q_INVOKABLE void start();
    bool finished() const { return m_finished; }
    // Lets a held start-up go on.
    void release();

Q_SIGNALS:
    void finishedChanged();
    void released();

private:
    using QObject::QObject;
    bool m_started = false;
    bool m_finished = false;
    bool m_released = false;
};

} // namespace vesk

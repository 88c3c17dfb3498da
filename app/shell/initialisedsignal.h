#pragma once
#include <QCoro/QCoroTask>
#include <QObject>

namespace vesk {

// Process-wide one-shot signal that start-up has finished. The route guard
// and incoming links wait for it.
class InitialisedSignal : public QObject {
    Q_OBJECT
public:
    static InitialisedSignal &instance();

    bool isCompleted() const { return m_completed; }
    void complete();
    QCoro::Task<> wait();
    // Tests only: back to incomplete.
    void resetForTest() { m_completed = false; }

Q_SIGNALS:
    void completed();

private:
    using QObject::QObject;
    bool m_completed = false;
};

} // namespace vesk

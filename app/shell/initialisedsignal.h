#pragma once
#include <QCoro/QCoroTask>
#include <QObject>

namespace vesk {

// One-shot signal that start-up has finished. The route guard and incoming
// links wait for it.
class InitialisedSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isCompleted() const { return m_completed; }
    void complete();
    QCoro::Task<> wait();
    // Tests only: back to incomplete.
    void resetForTest() { m_completed = false; }

Q_SIGNALS:
    void completed();

private:
    bool m_completed = false;
};

} // namespace vesk

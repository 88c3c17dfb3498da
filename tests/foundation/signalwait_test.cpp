#include "app/foundation/errorreporter.h"
#include "app/foundation/signalwait.h"
#include "app/foundation/taskscope.h"
#include "support/asynctest.h"
#include "support/logcapture.h"

#include <QObject>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;

class SignalWaitSender : public QObject {
    Q_OBJECT
signals:
    void happened();
};

namespace {

// Work that waits on a signal goes on when it comes (never inside the
// emission itself), and unwinds (frames freed, nothing reported as a failure)
// when its sender goes first, also when the sender goes between its signal
// and the work's turn; the resumed work may delete the sender.
TEST(SignalWait, EndsOnTheSignalAndUnwindsWhenItsSenderGoes) {
    enum class Then { Emit, Destroy, EmitThenDestroy, EmitThenDeleteInside };
    const struct {
        const char *name;
        Then then;
        bool carriesOn;
    } cases[] = {{"signal comes", Then::Emit, true},
                 {"sender goes", Then::Destroy, false},
                 {"sender goes before the work's turn", Then::EmitThenDestroy, false},
                 {"sender deleted by the resumed work", Then::EmitThenDeleteInside, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture logged;
        ErrorReporter reporter;
        TaskScope scope(reporter);
        auto *sender = new SignalWaitSender;
        QPointer<SignalWaitSender> watched(sender);
        const int before = TaskScope::running();
        bool carriedOn = false;
        bool unwound = false;
        const bool deleteInside = c.then == Then::EmitThenDeleteInside;
        scope.start([](SignalWaitSender *sender, bool deleteInside, bool *carriedOn, bool *unwound) -> QCoro::Task<> {
            const auto counted = qScopeGuard([unwound] { *unwound = true; });
            co_await untilSignal(sender, &SignalWaitSender::happened);
            *carriedOn = true;
            if (deleteInside) delete sender;
        }(sender, deleteInside, &carriedOn, &unwound));
        ASSERT_EQ(TaskScope::running(), before + 1);
        if (c.then == Then::Destroy) {
            delete sender;
        } else {
            emit sender->happened();
            EXPECT_FALSE(carriedOn);
            if (c.then == Then::EmitThenDestroy) {
                delete sender;
            } else {
                // A second emission finds nobody waiting.
                emit sender->happened();
            }
        }
        EXPECT_TRUE(test::waitUntil([&] { return TaskScope::running() == before; }));
        EXPECT_TRUE(unwound);
        EXPECT_EQ(carriedOn, c.carriesOn);
        EXPECT_FALSE(logged.contains(QStringLiteral("Uncaught error")));
        delete watched.data();
    }
}

} // namespace

#include "signalwait_test.moc"

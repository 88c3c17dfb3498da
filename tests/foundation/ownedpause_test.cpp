#include "app/foundation/ownedpause.h"
#include "app/foundation/taskscope.h"
#include "support/asynctest.h"
#include "support/logcapture.h"

#include <QObject>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;

namespace {

// Work that pauses on an owner: it goes on after a pause that ran out, and
// unwinds (its frames freed, nothing reported as a failure) when the owner
// goes first, however the pause was about to end.
TEST(OwnedPause, EndsWhenItRunsOutAndUnwindsWhenItsOwnerGoes) {
    const struct {
        const char *name;
        bool ownerGoes;
    } cases[] = {{"runs out", false}, {"owner goes", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture logged;
        ErrorReporter reporter;
        TaskScope scope(reporter);
        auto owner = std::make_unique<QObject>();
        const int before = TaskScope::running();
        bool carriedOn = false;
        bool unwound = false;
        scope.start([](QObject *owner, bool *carriedOn, bool *unwound) -> QCoro::Task<> {
            const auto counted = qScopeGuard([unwound] { *unwound = true; });
            co_await pauseFor(*owner, std::chrono::milliseconds(0));
            *carriedOn = true;
        }(owner.get(), &carriedOn, &unwound));
        ASSERT_EQ(TaskScope::running(), before + 1);
        if (c.ownerGoes) owner.reset();
        EXPECT_TRUE(test::waitUntil([&] { return TaskScope::running() == before; }));
        EXPECT_TRUE(unwound);
        EXPECT_EQ(carriedOn, !c.ownerGoes);
        EXPECT_FALSE(logged.contains(QStringLiteral("Uncaught error")));
    }
}

} // namespace

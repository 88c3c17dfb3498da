#include "app/shell/startuppage.h"
#include "sim/backend/simbackend.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

TEST(StartupPage, ProgressShowsSixStepsAndStaysFullBeyond) {
    test::TestRoot world;
    StartupPageState state(world->startupPageDeps());
    const char *expected[] = {"0%", "17%", "33%", "50%", "67%", "83%", "100%", "100%"};
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(state.progressStep(), step);
        EXPECT_EQ(state.percent(), QString::fromLatin1(expected[step]));
        state.advanceStartupProgress();
    }
    state.unmount();
    state.advanceStartupProgress(); // nothing changes once the page is gone
    EXPECT_EQ(state.progressStep(), 8);
}

TEST(StartupPage, LegacyFileIsDeletedAndMissingFilesAreFine) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("vesk.json"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    test::runTask(deleteFileWithRetries(file));
    EXPECT_FALSE(QFile::exists(file));
    test::runTask(deleteFileWithRetries(file)); // already gone
}

} // namespace

namespace {

// A failure in the first phase leaves the page showing why (with its retry
// and quit buttons) instead of a start screen that never moves; retry runs
// the first phase again from the start.
TEST(StartupPage, FirstPhaseFailureShowsTheErrorAndRetryStartsAgain) {
    // Declared first: they outlive the page and the tunnel that report to them.
    QList<int> steps; // the progress shown while no error is
    int listsRead = 0;
    int tunnelChanges = 0;
    test::TestRoot world;
    // A chosen host: the first phase ends without looking for one.
    world.useHost(QStringLiteral("http://127.0.0.1:9"));
    StartupPageState state(world->startupPageDeps());
    state.setErrorText(QStringLiteral("stored user unreadable"));
    EXPECT_TRUE(state.failed());
    EXPECT_EQ(state.errorText(), QStringLiteral("stored user unreadable"));

    QObject::connect(&state, &StartupPageState::changed, [&] {
        if (!state.failed()) steps << state.progressStep();
    });
    // The first phase ends once the saved host lists are read; without plan
    // time it stops the tunnel, which ends by telling its listeners.
    QObject::connect(&state, &StartupPageState::hostListsLoaded, [&] { ++listsRead; });
    QObject::connect(&world->tunnel, &TunnelService::stateChanged, [&] { ++tunnelChanges; });
    state.advanceStartupProgress();
    state.retry();
    ASSERT_FALSE(steps.isEmpty()) << "retry clears the error before running again";
    EXPECT_EQ(steps.first(), 0);
    // The certificates step waits for the system's roots, read on a worker.
    EXPECT_TRUE(vesk::test::waitUntil([&] { return listsRead > 0 && tunnelChanges > 0 && steps.size() >= 3; }));
    // It ran again from its first step: the stored user, then the certificates.
    EXPECT_EQ(steps.mid(0, 3), (QList<int>{0, 1, 2}));
    EXPECT_FALSE(state.failed());
    state.unmount();
}

// The first phase waits for the window's first frame, so none of it delays
// the start screen; with no window to draw, it starts at once.
TEST(StartupPage, FirstPhaseStartsOnceTheWindowHasDrawn) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown window" : "no window");
        int tunnelChanges = 0; // declared first: outlives the tunnel that reports to it
        test::TestRoot world;
        world.useHost(QStringLiteral("http://127.0.0.1:9"));
        if (shown) {
            test::runTask(world->window.ensureInitialized());
            world->window.show();
        }
        StartupPageState state(world->startupPageDeps());
        QObject::connect(&world->tunnel, &TunnelService::stateChanged, [&] { ++tunnelChanges; });
        state.firstFrame();
        // Its first step writes the launch time.
        EXPECT_EQ(world->prefs.contains(QStringLiteral("appLaunchTime")), !shown);
        EXPECT_TRUE(test::waitUntil([&] { return world->prefs.contains(QStringLiteral("appLaunchTime")); }));
        // An anonymous start stops the tunnel; that stop ends before the root goes.
        EXPECT_TRUE(test::waitUntil([&] { return tunnelChanges > 0; }));
        state.unmount();
    }
}

} // namespace

// Both the stored-user check and the initial load find that an anonymous
// user has no plan for a tunnel; the helper is told "off" once.
TEST(StartupPage, AnAnonymousStartSendsOffOnce) {
    int tunnelChanges = 0; // declared first: outlives the tunnel that reports to it
    sim::SimBackend backend;
    ASSERT_TRUE(backend.listen());
    test::TestRoot world;
    world.useHost(backend.baseUrl()); // settled: the first phase ends without discovery
    StartupPageState state(world->startupPageDeps());
    QObject::connect(&world->tunnel, &TunnelService::stateChanged, [&] { ++tunnelChanges; });
    test::runTask(state.beginStartupFlow());
    test::runTask(state.loadInitialData());
    EXPECT_EQ(world.channel->callsOf(QStringLiteral("off")).size(), 1);
    // The stop ran to its end before the root goes.
    EXPECT_TRUE(test::waitUntil([&] { return tunnelChanges > 0; }));
    state.unmount();
}

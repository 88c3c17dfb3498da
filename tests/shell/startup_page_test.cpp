#include "app/shell/startuppage.h"
#include "support/asynctest.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

TEST(StartupPage, ProgressShowsSixStepsAndStaysFullBeyond) {
    StartupPageState state;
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
    StartupPageState state; // no application root here, so the account holder is missing
    vesk::test::runTask(state.beginStartupFlow());
    EXPECT_TRUE(state.failed());
    EXPECT_FALSE(state.errorText().isEmpty());

    int restarts = 0;
    QObject::connect(&state, &StartupPageState::changed, [&] {
        if (!state.failed()) ++restarts;
    });
    state.advanceStartupProgress();
    state.retry();
    EXPECT_GE(restarts, 1) << "retry clears the error before running again";
    EXPECT_TRUE(vesk::test::waitUntil([&] { return state.failed(); }));
    EXPECT_EQ(state.progressStep(), 0);
    state.unmount();
}

} // namespace

/*
 * Tests the startup page's progress count and percent text, and the deletion of a file that may
 * not exist.
 */
#include "app/core/startuppage.h"
#include "support/asynctest.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

TEST(StartupPage, ProgressShowsSixStepsAndStaysFullBeyond) {
    StartupPageState state;
    // The percentage is the step out of six, rounded: step 1 is 16.67 and shows 17%, step 5 is
    // 83.3 and shows 83%. Step 7 still counts as 7 but shows 100%.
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

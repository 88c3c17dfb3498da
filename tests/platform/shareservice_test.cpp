/*
 * Tests the desktop share service: clipboard text, text sent as a new e-mail, and files shown to
 * the user. A file goes to the file manager over D-Bus first, and to the URL launcher when none
 * answers. Each test gets its own private session bus and a fake launcher that records links, so
 * nothing reaches the real desktop's file manager or mail program.
 */
#include "fakes/fakefilemanager.h"
#include "fakes/fakeurllauncher.h"
#include "fakes/privatesessionbus.h"
#include "platform/desktopshareservice.h"
#include "support/asynctest.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::runTask;

namespace {

class DesktopShareServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png");
    }
    vesk::test::PrivateSessionBus bus;
    FakeUrlLauncher launcher;
    // Built from bus and launcher, so it must be declared after both; members are initialised in
    // that order and destroyed in reverse. The same holds for file, which needs dir.
    DesktopShareService share{bus.connect(), launcher};
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("marvet_qr_code.png"));
};

TEST_F(DesktopShareServiceTest, CopiesTextToTheClipboardAndReadsItBack) {
    share.copyText(QStringLiteral("12345"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("12345"));
    // What another program put there is read as well.
    QGuiApplication::clipboard()->setText(QStringLiteral("https://x.test/get?source=abc"));
    EXPECT_EQ(share.clipboardText(), QStringLiteral("https://x.test/get?source=abc"));
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(share.clipboardText().isEmpty());
}

// The text becomes the body of a new e-mail and nothing else: no recipient,
// header or attachment can be smuggled in with it.
TEST_F(DesktopShareServiceTest, SharesTextAsTheBodyOfAnEmail) {
    const QString texts[] = {
        QStringLiteral("https://x.test/r?u=5&a=b#top"),
        QStringLiteral("line one\nline two"),
        QStringLiteral("x&to=evil@x.test&attach=/etc/passwd"),
        QStringLiteral("100% + 1 = ?"),
        QStringLiteral("邀请 ✓"),
    };
    for (const QString &text : texts) {
        // Empties the record so that the count below is for this text alone.
        launcher.launched.clear();
        EXPECT_TRUE(runTask(share.shareText(text)));
        ASSERT_EQ(launcher.launched.size(), 1);
        const QUrl link = launcher.launched.first();
        EXPECT_EQ(link.scheme(), QStringLiteral("mailto"));
        EXPECT_TRUE(link.path().isEmpty()) << link.toString().toStdString();
        const QUrlQuery query(link);
        // An unescaped "&" would split the third text into three items, body, to and attach; a
        // single item shows it was encoded.
        EXPECT_EQ(query.queryItems().size(), 1) << link.toString().toStdString();
        EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), text);
    }
}

TEST_F(DesktopShareServiceTest, ShowsAFileInTheFileManager) {
    // Registers on the same private bus as the service, and has to stay alive while the file is
    // shared.
    vesk::test::FakeFileManager fileManager(bus.connect());
    ASSERT_TRUE(fileManager.registered);
    EXPECT_TRUE(runTask(share.shareFile(file)));
    ASSERT_EQ(fileManager.shown.size(), 1);
    EXPECT_EQ(fileManager.shown.first(), QStringList{QUrl::fromLocalFile(file).toString()});
    EXPECT_TRUE(launcher.launched.isEmpty());
}

TEST_F(DesktopShareServiceTest, OpensTheFileWhenNoFileManagerAnswers) {
    // No file manager is on this test's bus, so the service falls back to the launcher and still
    // reports success.
    EXPECT_TRUE(runTask(share.shareFile(file)));
    EXPECT_EQ(launcher.launched, QList<QUrl>{QUrl::fromLocalFile(file)});

    // Only an existing file given by its absolute path is handed on.
    launcher.launched.clear();
    // An absolute path to nothing, a relative path and a folder: each must give false without
    // reaching the launcher.
    for (const QString &path : {dir.filePath(QStringLiteral("missing.png")), QStringLiteral("marvet_qr_code.png"), dir.path()})
        EXPECT_FALSE(runTask(share.shareFile(path))) << path.toStdString();
    EXPECT_TRUE(launcher.launched.isEmpty());
}

} // namespace

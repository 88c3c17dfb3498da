/*
 * Runs LinuxImageFiles against real files in a throwaway directory, so that replacement,
 * permissions and links are checked on an actual file system. The fixture builds one object over
 * three paths inside that directory and creates just the Downloads one beforehand. Most tests run
 * a coroutine to its end with runTask, then judge both the returned FileOutcome and what lies on
 * disk. The worker test polls with waitUntil instead, because it has to look at the state while a
 * save is still held up.
 */
#include "platform/fileworker.h"
#include "platform/linuximagefiles.h"
#include "support/asynctest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <optional>

using namespace vesk;
using vesk::test::runTask;

namespace {

QImage filled(const QColor &colour) {
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Masking a mode with these bits must leave nothing for a private file or folder: 0600 and 0700
// give zero, whereas 0644 would leave the two read bits.
constexpr QFile::Permissions kGroupOrOther = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::WriteOther | QFile::ExeOther;

class LinuxImageFilesTest : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(downloads); }
    // Must stay the first member: the paths below are built from it and files is built from the
    // paths. Being destroyed last, it removes the tree once nothing else uses it.
    QTemporaryDir dir;
    QString downloads = dir.filePath(QStringLiteral("Downloads"));
    QString temp = dir.filePath(QStringLiteral("tmp"));
    QString share = dir.filePath(QStringLiteral("run/vesk-share"));
    LinuxImageFiles files{downloads, temp, share};
};

TEST(ImageFileNames, OnlyPlainPngNamesAreAccepted) {
    const struct {
        const char *name;
        bool plain;
    } cases[] = {
        {"marvet_qr_code.png", true},
        {"marvet_backup_qr_code.png", true},
        {"a.b-c.png", true},
        {"../marvet_qr_code.png", false},
        {"sub/marvet_qr_code.png", false},
        {"/etc/passwd.png", false},
        {".hidden.png", false},
        {"a..png", false},
        {"marvet_qr_code.png\n", false},
        {"marvet_qr_code.jpg", false},
        {"marvet qr.png", false},
        {"", false},
    };
    // The entry with a trailing newline matters because a pattern anchored with $ still matches
    // before a final newline.
    for (const auto &c : cases) EXPECT_EQ(ImageFiles::isPlainFileName(QString::fromUtf8(c.name)), c.plain) << c.name;
    // 97 letters and the four characters of ".png" make 101, so length is the one reason to refuse
    // this otherwise plain name.
    EXPECT_FALSE(ImageFiles::isPlainFileName(QString(97, QLatin1Char('a')) + QStringLiteral(".png")));
}

// The replacing write (it ends in fdatasync) waits for the file worker,
// never on the caller's thread.
TEST_F(LinuxImageFilesTest, SavingWritesOnTheFileWorker) {
    std::promise<void> release;
    // Keeps the worker busy until the promise is fulfilled, so a save queued behind this job
    // cannot proceed. share() makes the future copyable, which lets the job be copied too.
    fileWorker().start([held = release.get_future().share()] { held.wait(); });
    std::optional<FileOutcome> outcome;
    // The pointers are parameters rather than captures because the closure is a temporary that is
    // gone after this statement. Parameters are copied into the coroutine frame and stay valid
    // while it is suspended.
    auto saving = [](LinuxImageFiles *files, std::optional<FileOutcome> *outcome) -> QCoro::Task<> {
        *outcome = co_await files->saveToDownloads(filled(Qt::red), QStringLiteral("marvet_qr_code.png"));
    }(&files, &outcome);
    // A save done on the calling thread would have set the outcome by now, so this wait has to run
    // out its 200 ms.
    EXPECT_FALSE(test::waitUntil([&] { return outcome.has_value(); }, std::chrono::milliseconds(200)));
    EXPECT_FALSE(QFile::exists(downloads + QStringLiteral("/marvet_qr_code.png")));
    release.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok()) << outcome->error.toStdString();
    EXPECT_EQ(QImage(outcome->path).pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(LinuxImageFilesTest, SavingTwiceReplacesTheFileInDownloads) {
    const FileOutcome first = runTask(files.saveToDownloads(filled(Qt::red), QStringLiteral("marvet_qr_code.png")));
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    EXPECT_EQ(first.path, downloads + QStringLiteral("/marvet_qr_code.png"));
    const FileOutcome second = runTask(files.saveToDownloads(filled(Qt::blue), QStringLiteral("marvet_qr_code.png")));
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.path, first.path);
    const QImage saved(second.path, "PNG");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(Qt::blue));
    // A single entry shows that the second save neither chose another name nor left a visible
    // temporary file beside the first.
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files), QStringList{QStringLiteral("marvet_qr_code.png")});
}

TEST_F(LinuxImageFilesTest, WithoutADownloadsFolderTheTemporaryFolderIsUsed) {
    // Of the two folders given to the object below, this is the one that exists. The last check
    // makes sure the fallback did not create the missing one.
    QDir().mkpath(temp);
    LinuxImageFiles noDownloads(dir.filePath(QStringLiteral("missing")), temp, share);
    const FileOutcome outcome = runTask(noDownloads.saveToDownloads(filled(Qt::green), QStringLiteral("a.png")));
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.path, temp + QStringLiteral("/a.png"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST_F(LinuxImageFilesTest, FailuresComeBackAsErrors) {
    // A link in the way would redirect the write to wherever it points.
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep me");
    v.close();
    ASSERT_TRUE(QFile::link(victim, downloads + QStringLiteral("/linked.png")));

    const struct {
        const char *why;
        QImage image;
        QString name;
    } cases[] = {
        {"a path", filled(Qt::red), QStringLiteral("../escape.png")},
        {"no image", QImage(), QStringLiteral("empty.png")},
        {"a link", filled(Qt::red), QStringLiteral("linked.png")},
    };
    // Each refusal must have the same shape: an error text and an empty path, so callers cannot
    // mistake a failed save for a usable file.
    for (const auto &c : cases) {
        const FileOutcome outcome = runTask(files.saveToDownloads(c.image, c.name));
        EXPECT_FALSE(outcome.ok()) << c.why;
        EXPECT_FALSE(outcome.error.isEmpty()) << c.why;
        EXPECT_TRUE(outcome.path.isEmpty()) << c.why;
    }
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep me"));
    // From Downloads, "../escape.png" would land one level up, directly in dir, so that is where a
    // stray file is looked for.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escape.png"))));
    EXPECT_FALSE(runTask(files.writeForSharing(filled(Qt::red), QStringLiteral("../x.png"))).ok());
}

TEST_F(LinuxImageFilesTest, ImagesToShareGoToAPrivateFolderAsNewFiles) {
    const FileOutcome first = runTask(files.writeForSharing(filled(Qt::red), QStringLiteral("marvet_qr_code.png")));
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    EXPECT_EQ(first.path, share + QStringLiteral("/marvet_qr_code.png"));
    EXPECT_EQ(QFileInfo(share).permissions() & kGroupOrOther, QFile::Permissions());
    EXPECT_EQ(QFileInfo(first.path).permissions() & kGroupOrOther, QFile::Permissions());

    // A link left in its place is replaced, not written through.
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    // QFile::link does not overwrite an existing file, so the first image has to go before the
    // link can take its name.
    QFile::remove(first.path);
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep me");
    v.close();
    ASSERT_TRUE(QFile::link(victim, first.path));
    const FileOutcome second = runTask(files.writeForSharing(filled(Qt::blue), QStringLiteral("marvet_qr_code.png")));
    ASSERT_TRUE(second.ok()) << second.error.toStdString();
    // The pixel check below follows links and would pass even after a write through to the victim.
    // This check and the victim's unchanged text tell the two cases apart.
    EXPECT_FALSE(QFileInfo(second.path).isSymLink());
    EXPECT_EQ(QImage(second.path, "PNG").pixelColor(0, 0), QColor(Qt::blue));
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep me"));

    // A share folder that is a link is not used.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    const QString linkedShare = dir.filePath(QStringLiteral("linked-share"));
    ASSERT_TRUE(QFile::link(elsewhere, linkedShare));
    LinuxImageFiles viaLink(downloads, temp, linkedShare);
    EXPECT_FALSE(runTask(viaLink.writeForSharing(filled(Qt::red), QStringLiteral("a.png"))).ok());
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

} // namespace

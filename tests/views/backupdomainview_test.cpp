// The backup-domain dialog in the root view over the composition root's
// services: what its card shows, what a save writes, and which dialog a save
// closes.
#include "app/content/backupdomain.h"
#include "support/asynctest.h"
#include "support/qrscan.h"
#include "support/testroot.h"
#include "rootviewfixture.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Drives the backup-domain dialog from configuration to the written image. A test first calls
// configure, then openDialog, which goes through the navigator and waits for the card, and then
// save, which runs the card's save task to its end. The results are read from the file in the
// test's downloads folder, the snack bar, the recorded events and the list of open dialogs. The
// item, state and save helpers look into the live view, so they are useful only while the dialog
// is open.
class BackupDomainView : public RootViewFixture {
protected:
    // The texts must be there before the base class builds the view, and the snack bar checks
    // compare against translations from the same tables.
    void SetUp() override {
        // The built-in texts load just after start.
        ASSERT_TRUE(waitUntil([&] { return root->l10n.tables().contains(root->l10n.language()); }));
        RootViewFixture::SetUp();
    }
    // Dialogs close before the base class checks the collected warnings, so a warning raised by
    // closing them fails the test too.
    void TearDown() override {
        for (int id : root->dialogs.openIds()) root->dialogs.close(id);
        RootViewFixture::TearDown();
    }

    // With nullopt the key is left out of the map altogether, which is a different case from a key
    // holding an empty text.
    void configure(const std::optional<QString> &domain) {
        QVariantMap kv;
        if (domain) kv.insert(QStringLiteral("backup_domain"), *domain);
        root->config.apply({{"const", QVariantMap{{"kv", kv}}}});
    }
    QQuickItem *item(const char *name) {
        const QList<QQuickItem *> found = items(QString::fromLatin1(name));
        return found.isEmpty() ? nullptr : found.first();
    }
    // Opens the dialog by its route, as a menu tap does; its id.
    int openDialog() {
        // Returns 0 if the card never appears; otherwise the newest id, which is the last in the
        // list. Tests assert that it is not 0 before they use the items.
        root->navigator.startOpenRoute(QStringLiteral("backup-domain"));
        if (!waitUntil([&] { return item("backupDomainCard") != nullptr; })) return 0;
        return root->dialogs.openIds().constLast();
    }
    BackupDomainState *state() {
        QQuickItem *page = item("backupDomainPage");
        return page ? qobject_cast<BackupDomainState *>(page->property("backupDomain").value<QObject *>()) : nullptr;
    }
    // Dereferences state() unchecked, so the dialog has to be open.
    FileOutcome save() { return runTask(state()->saveCard(item("backupDomainCard"))); }
    QString savedPath() const { return QDir(root.downloadsFolder()).filePath(QString::fromLatin1(kBackupDomainImage)); }
    QString text(const char *key, const QVariantMap &params = {}) { return root->l10n.translate(QString::fromLatin1(key), params); }
};

} // namespace

TEST_F(BackupDomainView, TheSavedCardHoldsTheDomainAndOnlyItsOwnDialogCloses) {
    configure(QStringLiteral("https://backup.example.org"));
    const int backup = openDialog();
    ASSERT_NE(backup, 0);
    EXPECT_TRUE(item("backupDomainQr")->isVisible());
    EXPECT_FALSE(item("backupDomainText")->isVisible());
    EXPECT_EQ(state()->domain(), "https://backup.example.org");

    // Something else opens above it while it is shown.
    AppDialog above;
    above.title = QStringLiteral("Above");
    // Opened second, so it is the top dialog during the save: closing whatever is on top would
    // close this one and fail the checks below.
    const DialogHandle other = root->dialogs.open(above);

    const FileOutcome outcome = save();
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.path, savedPath());
    EXPECT_EQ(scanQrCode(savedPath()), QByteArray("https://backup.example.org"));
    EXPECT_FALSE(root->dialogs.isOpen(backup));
    EXPECT_TRUE(other.isOpen());
    EXPECT_EQ(root->snackBar.text(), text("backup_domain_qr_saved", {{"file", kBackupDomainImage}}));
    EXPECT_TRUE(root->snackBar.shown());
    EXPECT_EQ(root.eventNames().count("save_backup_domain"), 1);
}

TEST_F(BackupDomainView, AFailedSaveSaysSoAndCountsNoSave) {
    configure(std::nullopt); // the build's official web site stands in
    // A directory at the target path means that no file can be written there.
    ASSERT_TRUE(QDir().mkpath(savedPath())); // a folder in the file's way
    const int backup = openDialog();
    ASSERT_NE(backup, 0);
    EXPECT_EQ(state()->domain(), root->settings.value("official_web_site"));
    // Without this, the comparison above would also pass if both sides were empty.
    EXPECT_FALSE(state()->domain().isEmpty());

    EXPECT_FALSE(save().ok());
    EXPECT_TRUE(root->dialogs.isOpen(backup)) << "the user can try again";
    EXPECT_EQ(root->snackBar.text(), text("image_save_failed", {{"file", kBackupDomainImage}}));
    EXPECT_FALSE(root.eventNames().contains("save_backup_domain"));
    EXPECT_FALSE(state()->saving());
}

TEST_F(BackupDomainView, AnEmptyDomainShowsItsTextAndTheCardStillSaves) {
    configure(QString(""));
    ASSERT_NE(openDialog(), 0);
    EXPECT_FALSE(item("backupDomainQr")->isVisible());
    EXPECT_TRUE(item("backupDomainText")->isVisible());
    // Measured before the save, since a successful save closes the dialog and its card. The image
    // is expected to be as many pixels wide as the card is in the view.
    const int cardWidth = qRound(item("backupDomainCard")->width());
    ASSERT_TRUE(save().ok());
    const QImage saved(savedPath(), "PNG");
    EXPECT_FALSE(saved.isNull());
    EXPECT_EQ(saved.width(), cardWidth);
}

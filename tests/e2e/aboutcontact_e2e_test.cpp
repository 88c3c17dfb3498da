// The update prompt, the about, contact and backup-domain screens end to end:
// the real client of version 1.2.3 against the simulated backend, with the
// addresses it hands the desktop recorded instead of opened.
#include "app/foundation/deploymentsettings.h"
#include "homefixture.h"
#include "sim/backend/simfallbackpages.h"
#include "sim/backend/simhostfarm.h"
#include "support/qrscan.h"

#include <QFileInfo>

#include <sys/stat.h>

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

// Adds to the home fixture a client with a fixed version and helpers that talk to it by commands:
// send() carries out an action, value() reads an answer. Preferences and environment are handed
// over at launch, so a test sets them before launchClient().
class AboutE2e : public HomeE2e {
protected:
    // The client as version 1.2.3, with a desktop that opens web addresses
    // (a browser's desktop entry) and a downloads folder.
    void launchClient() {
        // The entry claims both web schemes, so the desktop has a handler for them. Its command is
        // "true", which does nothing, so no browser would start.
        writeFile(QStringLiteral("data/applications/browser.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Browser\nExec=true %u\n"
                  "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        ASSERT_TRUE(QDir().mkpath(vesk.path(QStringLiteral("Downloads"))));
        ASSERT_TRUE(vesk.writePreferences(preferences));
        const QString config = configPath();
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("app_version = \"1.2.3\"\n"); // the settings end with their [development] section
        // Closed before the launch, so that the added line is in the file when the client reads
        // it.
        file.close();
        ASSERT_TRUE(vesk.launch(config, environment));
        // The home screen must be present before the next command is sent. Addresses are recorded
        // only from that command on, so a test has to trigger its launches after launchClient()
        // has returned.
        ASSERT_TRUE(test::waitUntil([&] { return homeState().value("present").toBool(); }, std::chrono::seconds(40)));
        ASSERT_TRUE(send({{"cmd", "recordUrlLaunches"}, {"schemes", QJsonArray{"http", "https"}}}).value("ok").toBool());
    }
    // The language follows the desktop's locale.
    void useLanguage(const QString &lang) {
        // Any language other than zh_hans gets the English locale. LC_ALL takes precedence over
        // LANG and the other locale variables, so setting it keeps the machine's own locale from
        // deciding.
        const QString locale = lang == QLatin1String("zh_hans") ? QStringLiteral("zh_CN.UTF-8") : QStringLiteral("en_US.UTF-8");
        environment.insert(QStringLiteral("LANG"), locale);
        environment.insert(QStringLiteral("LC_ALL"), locale);
    }
    QHash<QString, QString> environment;

    void writeFile(const QString &relative, const QByteArray &content) {
        const QString path = vesk.path(relative);
        // Opening a file for writing does not create its folders, so they are made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // The built-in text of a key, as the client shows it.
    static QString text(const QString &lang, const QString &key) {
        QFile f(qEnvironmentVariable("VESK_SOURCE_DIR") + QStringLiteral("/lib/l10n/%1.json").arg(lang));
        // An unreadable file and an unknown key both give back the key itself. A title mismatch
        // that shows a bare key therefore points to the text file or VESK_SOURCE_DIR rather than
        // to the dialog.
        if (!f.open(QIODevice::ReadOnly)) return key;
        return QJsonDocument::fromJson(f.readAll()).object().value(key).toString(key);
    }
    std::string openDialogs() { return QJsonDocument(dialogs()).toJson(QJsonDocument::Compact).toStdString(); }
    bool waitForTopTitle(const QString &title) {
        return test::waitUntil([&] { return topDialog().value("title").toString() == title; }, std::chrono::seconds(20));
    }
    // Presses the first button of the top dialog, found by its label.
    bool answerTop() { return send({{"cmd", "answer"}, {"button", topDialog().value("buttons").toArray().first().toString()}}).value("ok").toBool(); }
    QStringList urlLaunches() {
        QStringList out;
        for (const QJsonValue &v : value({{"cmd", "urlLaunches"}}).toArray()) out << v.toString();
        return out;
    }
    QJsonObject find(const QString &name) { return value({{"cmd", "find"}, {"objectName", name}}).toObject(); }
    bool shown(const QString &name) { return find(name).value("visible").toBool(); }
    // The fallback is -1, so an item that gives no number cannot pass for one of width 0, which
    // the contact test expects as a real result.
    double width(const QString &name) { return value({{"cmd", "property"}, {"objectName", name}, {"name", "width"}}).toDouble(-1); }
    bool goTo(const QString &route, const QString &waitFor) {
        // The reply to "go" is not looked at; the page counts as reached when the named item is
        // visible.
        send({{"cmd", "go"}, {"location", route}});
        return test::waitUntil([&] { return shown(waitFor); }, std::chrono::seconds(20));
    }
};

// opened is the full address handed to the desktop, and logged the one in the analytics event,
// which carries no query.
struct UpdateCase {
    const char *lang;
    const char *url;
    const char *opened;
    const char *logged;
};

class UpdatePromptE2e : public AboutE2e, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdatePromptE2e, AboutButtonShowsThePromptAndItsButtonOpensTheDownload) {
    const UpdateCase &c = GetParam();
    const QString lang = QString::fromLatin1(c.lang);
    // Set before the launch, because the home screen checks for updates as soon as it starts.
    backend.setUpdateBlock({{"version", "1.3.0"}, {"url", c.url}});
    useLanguage(lang);
    launchClient();
    // The silent check of the home screen offers it too; a tap outside closes it.
    ASSERT_TRUE(waitForTopTitle(text(lang, "update_title"))) << openDialogs();
    // The value in the reply is false here, where the prompt gives way, and true in the forced
    // test below, where it stays open.
    EXPECT_FALSE(send({{"cmd", "dismissDialog"}, {"escape", false}}).value("value").toBool());

    ASSERT_TRUE(goTo(QStringLiteral("/about"), QStringLiteral("updateCheckButton")));
    ASSERT_TRUE(click(QStringLiteral("updateCheckButton")));
    // The home screen's prompt was dismissed above, so this title belongs to the check that the
    // button started.
    ASSERT_TRUE(waitForTopTitle(text(lang, "update_title")));
    EXPECT_EQ(dialogs().size(), 1) << "the loading dialog has closed";
    EXPECT_EQ(topDialog().value("buttons").toArray().first().toString(), text(lang, "update_button"));
    ASSERT_TRUE(answerTop());

    ASSERT_TRUE(test::waitUntil([&] { return !analyticsEvents("in_app_update").isEmpty(); }));
    EXPECT_EQ(urlLaunches(), QStringList{QString::fromLatin1(c.opened)});
    // Two checks have run by now, the silent one at home and the one from the button, and just one
    // event is expected.
    EXPECT_EQ(analyticsEvents("check_update").size(), 1);
    const QList<QJsonObject> launched = analyticsEvents("launch_url_update");
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched.first().value("params").toObject().value("url").toString(), QString::fromLatin1(c.logged));
    EXPECT_TRUE(dialogs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Languages, UpdatePromptE2e,
                         ::testing::Values(UpdateCase{"zh_hans", "https://d.example/manifest.json",
                                                      "https://d.example/manifest_zh_hans.json?v=1.3.0",
                                                      "https://d.example/manifest_zh_hans.json"},
                                           UpdateCase{"en", "https://d.example/a?x=1", "https://d.example/a?x=1&v=1.3.0",
                                                      "https://d.example/a"}));

TEST_F(AboutE2e, AnEqualVersionSaysSoWhenAskedAndNothingAtHomeStart) {
    backend.setUpdateBlock({{"version", "1.2.3"}, {"url", "https://d.example/manifest.json"}});
    launchClient();
    ASSERT_TRUE(goTo(QStringLiteral("/about"), QStringLiteral("updateCheckButton")));
    // Tested before the click, since the button's own check opens a dialog for the same version.
    EXPECT_TRUE(dialogs().isEmpty()) << "the home screen's silent check showed nothing";
    ASSERT_TRUE(click(QStringLiteral("updateCheckButton")));
    ASSERT_TRUE(waitForTopTitle(text("en", "no_update_title")));
    EXPECT_EQ(dialogs().size(), 1);
    EXPECT_TRUE(urlLaunches().isEmpty());
}

TEST_F(AboutE2e, AForcedVersionAtHomeStartIgnoresEscapeAndOutsideTapsAndReturnsAfterItsButton) {
    backend.setUpdateBlock({{"version", "1.3.0"}, {"force_version", "1.3.0"}, {"url", "https://d.example/manifest.json"}});
    launchClient();
    const QString title = text("en", "update_title");
    ASSERT_TRUE(waitForTopTitle(title));
    // The id is kept to tell this prompt from its successor, which has the same title.
    const int first = topDialog().value("id").toInt();
    EXPECT_TRUE(send({{"cmd", "dismissDialog"}, {"escape", true}}).value("value").toBool());
    EXPECT_TRUE(send({{"cmd", "dismissDialog"}, {"escape", false}}).value("value").toBool());
    ASSERT_EQ(topDialog().value("id").toInt(), first);

    ASSERT_TRUE(answerTop());
    ASSERT_TRUE(test::waitUntil([&] { return !urlLaunches().isEmpty(); }));
    EXPECT_EQ(urlLaunches(), QStringList{"https://d.example/manifest.json?v=1.3.0"});
    // The title must match and the id must differ; the title alone would be satisfied by the first
    // prompt if it were still open.
    ASSERT_TRUE(test::waitUntil([&] {
        const QJsonObject top = topDialog();
        return top.value("title").toString() == title && top.value("id").toInt() != first;
    }, std::chrono::seconds(20)));
    EXPECT_EQ(dialogs().size(), 1);
}

// width is the configured text, which need not be a number; tile and filler are the widths
// expected on screen.
struct ContactCase {
    const char *width;
    double tile, filler;
};

class ContactE2e : public AboutE2e, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(ContactE2e, TileWidthComesFromTheConfiguration) {
    backend.setConfigValue(QStringLiteral("contact_menu_width"), QString::fromLatin1(GetParam().width));
    launchClient();
    ASSERT_TRUE(goTo(QStringLiteral("/contact"), QStringLiteral("contactGrid")));
    // A visible grid does not prove that its tiles exist yet, so the first tile is awaited before
    // anything is measured.
    ASSERT_TRUE(test::waitUntil([&] { return find(QStringLiteral("contactTile_0")).value("found").toBool(); }));
    EXPECT_EQ(width(QStringLiteral("contactTile_0")), GetParam().tile);
    for (const char *filler : {"contactFiller_0", "contactFiller_1", "contactFiller_2"})
        EXPECT_EQ(width(QString::fromLatin1(filler)), GetParam().filler) << filler;
}

// A negative width is raised to 0, and text that is no number gives 120. The filler is 30 wider
// than the tile in both rows: 0 and 30, 120 and 150.
INSTANTIATE_TEST_SUITE_P(Widths, ContactE2e, ::testing::Values(ContactCase{"-5", 0, 30}, ContactCase{"abc", 120, 150}));

struct BackupCase {
    const char *name;
    // No value leaves the backend's setting alone, while any value, an empty one included,
    // replaces it.
    std::optional<QString> configured; // none: the fixture's "https://backup.vesk.test"
    QByteArray scanned;
};

class BackupDomainE2e : public AboutE2e, public ::testing::WithParamInterface<BackupCase> {
protected:
    // Opens the dialog from its contact tile and presses save; the saved file's inode.
    ino_t saveFromContactTile(int saves) {
        int tile = -1;
        // The tile is looked up by its title among the first eight, so the test does not depend on
        // its place in the grid.
        for (int i = 0; i < 8 && tile < 0; ++i)
            if (find(QStringLiteral("contactTileTitle_%1").arg(i)).value("text").toString() == text("en", "backup_domain")) tile = i;
        EXPECT_GE(tile, 0);
        if (tile < 0) return 0;
        EXPECT_TRUE(click(QStringLiteral("contactTileArea_%1").arg(tile)));
        EXPECT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("backupDomainSave")); }));
        // A press while the dialog still settles may miss the button: pressed
        // again until the save is seen; a save under way disables it and a
        // finished one closes the dialog, so no press saves twice.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // Ends the loop when the click fails and the button is no longer visible, because the
            // dialog has then closed and there is nothing left to press.
            if (!click(QStringLiteral("backupDomainSave")) && !shown(QStringLiteral("backupDomainSave"))) break;
            if (test::waitUntil([&] { return analyticsEvents("save_backup_domain").size() >= saves; }, std::chrono::seconds(3))) break;
        }
        // The loop above is content with at least this many saves; here the count must be exact,
        // so a double save fails the test.
        EXPECT_TRUE(test::waitUntil([&] { return analyticsEvents("save_backup_domain").size() == saves; }))
            << find(QStringLiteral("snackBarText")).value("text").toString().toStdString() << QJsonDocument(find(QStringLiteral("backupDomainSave"))).toJson(QJsonDocument::Compact).toStdString() << openDialogs();
        EXPECT_TRUE(test::waitUntil([&] { return dialogs().isEmpty(); })) << "the dialog closes after the save";
        struct stat info {};
        // stat() takes the path as bytes in the file system's encoding, which encodeName()
        // produces.
        return ::stat(QFile::encodeName(saved()).constData(), &info) == 0 ? info.st_ino : 0;
    }
    QString saved() { return vesk.path(QStringLiteral("Downloads/marvet_backup_qr_code.png")); }
};

TEST_P(BackupDomainE2e, TheSavedCardDecodesToTheDomainAndASecondSaveReplacesIt) {
    if (GetParam().configured) backend.setConfigValue(QStringLiteral("backup_domain"), *GetParam().configured);
    launchClient();
    ASSERT_TRUE(goTo(QStringLiteral("/contact"), QStringLiteral("contactGrid")));
    const ino_t first = saveFromContactTile(1);
    ASSERT_NE(first, ino_t(0));
    EXPECT_FALSE(QImage(saved(), "PNG").isNull());
    EXPECT_EQ(test::scanQrCode(saved()), GetParam().scanned);
    // text() returns the raw entry with its placeholder, so the file name is filled in here as the
    // client does it.
    EXPECT_EQ(find(QStringLiteral("snackBarText")).value("text").toString(),
              text("en", "backup_domain_qr_saved").replace(QStringLiteral("{{file}}"), QStringLiteral("marvet_backup_qr_code.png")));

    const ino_t second = saveFromContactTile(2);
    // Overwriting a file in place keeps its inode. A different one shows that a new file took the
    // old one's place.
    EXPECT_NE(second, first) << "the file was written anew";
    EXPECT_EQ(test::scanQrCode(saved()), GetParam().scanned);
    // One single entry means that the second save neither added a numbered copy nor left a
    // temporary file behind.
    EXPECT_EQ(QDir(vesk.path(QStringLiteral("Downloads"))).entryList(QDir::Files), QStringList{"marvet_backup_qr_code.png"});
}

INSTANTIATE_TEST_SUITE_P(Domains, BackupDomainE2e,
                         ::testing::Values(BackupCase{"configured", std::nullopt, "https://backup.vesk.test"},
                                           BackupCase{"empty", QString(""), "<unreadable>"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct AdminCase {
    const char *token, *uid;
    bool diagnostics;
};

class DiagnosticsE2e : public AboutE2e, public ::testing::WithParamInterface<AdminCase> {};

TEST_P(DiagnosticsE2e, OnlyAnAdministratorSeesDiagnosticsOnTheAboutPage) {
    storeUser(QString::fromLatin1(GetParam().token), QString::fromLatin1(GetParam().uid));
    launchClient();
    // The account's roles come with its status.
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto &r : backend.requests())
            if (r.target.contains("cmd=status")) return true;
        return false;
    }, std::chrono::seconds(20)));
    ASSERT_TRUE(goTo(QStringLiteral("/about"), QStringLiteral("aboutVersion")));
    if (GetParam().diagnostics) {
        // The request has been seen, but its answer may still be on the way when the page opens,
        // so the section is polled for.
        EXPECT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("diagnosticsSection")); }, std::chrono::seconds(20)));
    } else {
        // The user must be signed in, so that the missing section comes from the roles and not
        // from a missing account.
        EXPECT_TRUE(value({{"cmd", "account"}}).toObject().value("signedIn").toBool());
        EXPECT_FALSE(find(QStringLiteral("diagnosticsSection")).value("found").toBool());
    }
}

INSTANTIATE_TEST_SUITE_P(Users, DiagnosticsE2e,
                         ::testing::Values(AdminCase{"tok-admin", "104", true}, AdminCase{"tok-vip", "102", false}));

// An administrator's needle test, typed into the diagnostics section: the
// hosts a page carries come as list entries that copy and test.
class NeedleTestE2e : public AboutE2e {
protected:
    void SetUp() override {
        AboutE2e::SetUp();
        ASSERT_TRUE(pages.listen());
        // The host list is enciphered with the application key from the deployment settings, so
        // that the client can read it from the page. The other page holds no list at all.
        const QByteArray key = DeploymentSettings::load(DeploymentSettings::defaultPath()).appKey();
        pages.setPage(QStringLiteral("/two"), sim::buildFallbackPage(sim::encipherHostList({refusing, other}, key)).toUtf8());
        pages.setPage(QStringLiteral("/none"), "<html><body>nothing here</body></html>");
    }
    // Types the page's address over whatever the field holds and presses Return in it.
    bool runNeedleTest(const QString &url) {
        // The key commands name no field, so the empty text is typed first to bring the input to
        // this one. Ctrl+A then selects what it holds and the typed address replaces it. The chain
        // stops at the first command that fails.
        return send({{"cmd", "type"}, {"objectName", "diagnosticsNeedleUrl"}, {"text", QString()}}).value("ok").toBool() &&
               send({{"cmd", "key"}, {"key", "Ctrl+A"}}).value("ok").toBool() &&
               send({{"cmd", "type"}, {"objectName", "diagnosticsNeedleUrl"}, {"text", url}}).value("ok").toBool() &&
               send({{"cmd", "key"}, {"key", "Return"}}).value("ok").toBool();
    }
    QString entryText(int i) { return find(QStringLiteral("needleResultEntry_%1Text").arg(i)).value("text").toString(); }

    // farm must stay declared before refusing, whose initialiser uses it; members are initialised
    // in the order of their declaration.
    sim::SimHostFarm farm{1, /*tls=*/true};
    const QString refusing = [this] {
        farm.setBehaviour(0, sim::HostBehaviour::Refuse);
        return farm.baseUrl(0);
    }();
    const QString other = QStringLiteral("https://b.example");
    sim::SimPageServer pages;
};

TEST_F(NeedleTestE2e, HostsOfThePageAreEntriesThatCopyAndTest) {
    // The same account that the diagnostics test expects to see the section.
    storeUser(QStringLiteral("tok-admin"), QStringLiteral("104"));
    launchClient();
    ASSERT_TRUE(goTo(QStringLiteral("/about"), QStringLiteral("aboutVersion")));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("diagnosticsSection")); }, std::chrono::seconds(20)));

    const QString two = pages.url(QStringLiteral("/two"));
    ASSERT_TRUE(runNeedleTest(two));
    // The result dialog has the tested page's address as its title, which tells it from the
    // dialogs of the hosts.
    ASSERT_TRUE(waitForTopTitle(two)) << openDialogs();
    EXPECT_EQ(find(QStringLiteral("needleResultUrl")).value("text").toString(), two);
    EXPECT_EQ(entryText(0), refusing);
    EXPECT_EQ(entryText(1), other);
    // Entries count from 0, so a missing third one shows that the page gave exactly its two hosts.
    EXPECT_FALSE(find(QStringLiteral("needleResultEntry_2Text")).value("found").toBool());

    // Copy: the clipboard holds the host and the snack bar says so.
    ASSERT_TRUE(click(QStringLiteral("needleResultEntry_1Copy")));
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "clipboard"}}).toString() == other; }));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("snackBarText")); }));
    EXPECT_EQ(find(QStringLiteral("snackBarText")).value("text").toString(), text("en", "clipboard_copied"));

    // Test: a heartbeat of that host, whose refusal comes titled with the host.
    ASSERT_TRUE(click(QStringLiteral("needleResultEntry_0Test")));
    ASSERT_TRUE(waitForTopTitle(refusing)) << openDialogs();
    // Closing the refusal uncovers the result dialog, which stayed open underneath, as the next
    // wait confirms.
    ASSERT_TRUE(answerTop());
    ASSERT_TRUE(waitForTopTitle(two));
    ASSERT_TRUE(click(QStringLiteral("needleResultDismiss")));
    // The dialog must be gone before the next address is typed, and the next title can then only
    // come from the second run.
    ASSERT_TRUE(test::waitUntil([&] { return dialogs().isEmpty(); }));

    // A page without hosts: its address and no entries.
    const QString none = pages.url(QStringLiteral("/none"));
    ASSERT_TRUE(runNeedleTest(none));
    ASSERT_TRUE(waitForTopTitle(none)) << openDialogs();
    EXPECT_EQ(find(QStringLiteral("needleResultUrl")).value("text").toString(), none);
    EXPECT_FALSE(find(QStringLiteral("needleResultEntry_0Text")).value("found").toBool());
    // The client is told to quit while the page server and the host farm still exist; being
    // members of this class, they are destroyed before those of its base classes.
    vesk.quit();
}

} // namespace

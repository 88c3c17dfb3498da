// The main menu, the settings page and the language and country pages end to
// end: the real runner against the simulated backend and helper, driven
// through the automation socket.
#include "homefixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

// Fixture for the menu and settings pages. Most helpers read the live interface by object name;
// others read the client's settings file and the backend's recorded requests, so a test can tell a
// changed display from a stored or requested change. Here text() takes an object name and returns
// what that item shows.
class SettingsE2e : public HomeE2e {
protected:
    QString route() { return value({{"cmd", "route"}}).toObject().value("name").toString(); }
    QJsonArray stack() { return value({{"cmd", "route"}}).toObject().value("stack").toArray(); }
    // Sends the location, then polls until the route has the expected name. The two are passed
    // separately because they differ, as in "/menu" and "menu". A page that never opens gives
    // false, which the tests assert on.
    bool go(const QString &location, const QString &name) {
        send({{"cmd", "go"}, {"location", location}});
        return test::waitUntil([&] { return route() == name; });
    }
    QJsonObject find(const QString &name) { return value({{"cmd", "find"}, {"objectName", name}}).toObject(); }
    // False for a hidden item and also for one that does not exist, because a missing "visible"
    // reads as false. Tests that care about existence read "found" instead.
    bool shown(const QString &name) { return find(name).value("visible").toBool(); }
    QString text(const QString &name) { return find(name).value("text").toString(); }
    QJsonValue property(const QString &name, const QString &property) {
        return value({{"cmd", "property"}, {"objectName", name}, {"name", property}});
    }
    QJsonObject mainMenu() { return value({{"cmd", "mainMenu"}}).toObject(); }
    QStringList dialogTitles() {
        QStringList out;
        for (const QJsonValue &d : dialogs()) out << d.toObject().value("title").toString();
        return out;
    }
    // Presses the first button of the topmost dialog.
    bool answerTopDialog() {
        const QJsonArray open = dialogs();
        // With no dialog open nothing is sent and the caller gets false; last() on an empty array
        // would not be valid.
        if (open.isEmpty()) return false;
        const QString button = open.last().toObject().value("buttons").toArray().first().toString();
        return send({{"cmd", "answer"}, {"button", button}}).value("ok").toBool();
    }
    // Reads the file the client process writes, so a value that has just changed has to be polled
    // for. A key that is absent gives an invalid QVariant, which is how a test tells a removed
    // preference from one stored as false.
    QVariant storedPreference(const QString &key) {
        return QSettings(vesk.path(QStringLiteral("config/vesk/vesk.conf")), QSettings::IniFormat).value(key);
    }
    // Requests received whose target holds every one of the parts.
    int requestsWith(const QStringList &parts) {
        int n = 0;
        for (const auto &r : backend.requests()) {
            // Starts as true and is lowered by the first part that is missing, so an empty list of
            // parts would count every request. With "cmd=nodev2" and "country_code=US" only
            // targets holding both are counted, in whatever order they stand.
            bool all = true;
            for (const QString &p : parts) all = all && r.target.contains(p);
            n += all ? 1 : 0;
        }
        return n;
    }
    // The client as it runs without the tunnel core library beside it: a copy
    // of the runner in a folder of its own, whose library folder lacks it; the
    // helper accepts that copy's core path.
    void runWithoutCoreLibrary() {
        // Has to run before launch(), since it changes both the executable that is started and the
        // helper that it talks to.
        const QString bin = home.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        // The runner is copied rather than linked: a link would lead back to the build folder when
        // the program looks up its own location, and the core library lies beside that one.
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VESK_BIN_DIR") + QStringLiteral("/vesk"), bin + QStringLiteral("/vesk")));
        // Sets the owner's rights outright, so the copy can be started whatever rights it was made
        // with.
        QFile::setPermissions(bin + QStringLiteral("/vesk"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The helper the settings name is looked for beside the runner.
        ASSERT_TRUE(QFile::link(qEnvironmentVariable("VESK_BIN_DIR") + QStringLiteral("/vesk-sim-helper"),
                                bin + QStringLiteral("/vesk-sim-helper")));
        // The libraries beside it are the build's, all but the core library.
        const QString lib = home.filePath(QStringLiteral("lib"));
        ASSERT_TRUE(QDir().mkpath(lib));
        const QDir built(qEnvironmentVariable("VESK_BIN_DIR") + QStringLiteral("/../lib"));
        // The files are linked one by one so that a single one can be left out; a link to the
        // whole folder would bring libcore.so along.
        for (const QFileInfo &f : built.entryInfoList(QDir::Files))
            if (f.fileName() != QLatin1String("libcore.so")) QFile::link(f.absoluteFilePath(), lib + QLatin1Char('/') + f.fileName());
        // Makes sure of the premise: if the library were still found, the tests that follow would
        // exercise the ordinary client.
        ASSERT_FALSE(QFile::exists(coreLibraryPathFor(bin)));
        vesk.setExecutable(bin + QStringLiteral("/vesk"));
        // Destroys the old helper first. The assignment below alone would build the new one while
        // the old one still existed.
        helper.reset();
        helper = std::make_unique<sim::SimHelper>(coreLibraryPathFor(bin));
        helper->setLogFile(home.filePath(QStringLiteral("helper.log")));
        ASSERT_TRUE(helper->listen(home.filePath(QStringLiteral("vesk-sim-helper.sock")))) << helper->errorString().toStdString();
    }
};

// ---- main menu

TEST_F(SettingsE2e, MenuShowsOneDividerBetweenGroupsAroundAnEmptyOneAndDefaultSizesForAScaleThatIsNoNumber) {
    // Three groups, the middle one empty. A divider for every gap between groups would give four
    // entries; the expected three are about, one divider and faq.
    backend.setConfigValue(QStringLiteral("menu_regions"), QStringLiteral(R"([[{"route":"about"}],[],[{"route":"faq"}]])"));
    backend.setConfigValue(QStringLiteral("menu_font_scale"), QStringLiteral("x"));
    launch();
    ASSERT_TRUE(go(QStringLiteral("/menu"), QStringLiteral("menu")));
    ASSERT_TRUE(test::waitUntil([&] { return mainMenu().value("entries").toArray().size() == 3; }))
        << QJsonDocument(mainMenu()).toJson().toStdString();
    const QJsonArray entries = mainMenu().value("entries").toArray();
    EXPECT_EQ(entries[0].toObject().value("route").toString(), "about");
    EXPECT_EQ(entries[1].toObject().value("kind").toString(), "divider");
    EXPECT_EQ(entries[2].toObject().value("route").toString(), "faq");
    EXPECT_TRUE(find(QStringLiteral("menuDivider_0")).value("found").toBool());
    EXPECT_FALSE(find(QStringLiteral("menuDivider_1")).value("found").toBool());
    EXPECT_EQ(text(QStringLiteral("menuEntry_0_title")), "About");
    // Entry names count the pages alone, not the dividers: faq is entries[2] in the list but
    // menuEntry_1 on screen.
    EXPECT_EQ(text(QStringLiteral("menuEntry_1_title")), "FAQ");
    // The scale "x" cannot be read as a number, so icons must come out at 24 and titles at 20. The
    // sign-in entry, which is not part of the configured regions, has to follow the same sizes.
    for (const QString &entry : {QStringLiteral("menuEntry_0"), QStringLiteral("menuEntry_1"), QStringLiteral("menuSignInEntry")}) {
        SCOPED_TRACE(entry.toStdString());
        EXPECT_EQ(property(entry + QStringLiteral("_icon"), QStringLiteral("shownSize")).toDouble(), 24);
        EXPECT_EQ(property(entry + QStringLiteral("_title"), QStringLiteral("shownSize")).toDouble(), 20);
    }
    EXPECT_TRUE(mainMenu().value("brandSource").toString().startsWith("qrc:/assets/images/alias/"));
}

TEST_F(SettingsE2e, MenuEntryOfAnInvalidRouteIgnoresTapsAndOthersTakeTheMenusPlace) {
    backend.setConfigValue(QStringLiteral("menu_regions"),
                           QStringLiteral(R"([[{"route":"about","valid_route":false}],[{"route":"faq"}]])"));
    launch();
    ASSERT_TRUE(go(QStringLiteral("/menu"), QStringLiteral("menu")));
    ASSERT_TRUE(test::waitUntil([&] { return mainMenu().value("entries").toArray().size() == 3; }));
    ASSERT_TRUE(click(QStringLiteral("menuEntry_0")));
    // Read once, right after the tap, so a late page change could slip past. The stack compared at
    // the end covers that case, as "about" would show up there.
    EXPECT_EQ(route(), "menu");
    ASSERT_TRUE(click(QStringLiteral("menuEntry_1")));
    ASSERT_TRUE(test::waitUntil([&] { return route() == QLatin1String("faq"); }));
    // The tapped page took the menu's place; the inert entry opened nothing.
    EXPECT_EQ(stack(), (QJsonArray{"home", "faq"}));
}

TEST_F(SettingsE2e, MenuSigningOutWhileOpenTurnsTheBottomEntryIntoLoginAtOnce) {
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    launch();
    // The menu is opened only once the account is signed in; before that its bottom entry could
    // still be the one for signing in.
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "account"}}).toObject().value("signedIn").toBool(); }));
    ASSERT_TRUE(go(QStringLiteral("/menu"), QStringLiteral("menu")));
    EXPECT_EQ(mainMenu().value("signInRoute").toString(), "logout");
    EXPECT_EQ(text(QStringLiteral("menuSignInEntry_title")), "Sign Out");
    ASSERT_TRUE(send({{"cmd", "signOut"}}).value("ok").toBool());
    // No polling here or on the next line: by the time the signOut command is answered, the open
    // menu must already have changed.
    EXPECT_EQ(mainMenu().value("signInRoute").toString(), "login");
    EXPECT_EQ(text(QStringLiteral("menuSignInEntry_title")), "Sign In");
    EXPECT_EQ(route(), "menu");
    ASSERT_TRUE(click(QStringLiteral("menuSignInEntry")));
    EXPECT_TRUE(test::waitUntil([&] { return route() == QLatin1String("login"); }));
    // As with the other entries, the page opened from the menu replaces it, so "menu" is no longer
    // in the stack.
    EXPECT_EQ(stack(), (QJsonArray{"home", "login"}));
}

// ---- settings

TEST_F(SettingsE2e, SettingsWithTheCoreLibraryShowThreeCardsAndNoRoutingSwitch) {
    // The counterpart of the next test: here the core library is in place, and the routing card
    // and its switch must both stay away.
    launch();
    ASSERT_TRUE(go(QStringLiteral("/setting"), QStringLiteral("setting")));
    EXPECT_EQ(text(QStringLiteral("pageTitle")), "Settings");
    for (const char *card : {"languageCard", "countryCard", "deviceListCard"}) EXPECT_TRUE(shown(QString::fromLatin1(card))) << card;
    EXPECT_FALSE(shown(QStringLiteral("routingModeCard")));
    EXPECT_FALSE(shown(QStringLiteral("routingModeSwitch")));
    EXPECT_EQ(text(QStringLiteral("languageCard_subtitle")), "English");
    // The device list belongs to the account screens; its route opens from here.
    ASSERT_TRUE(click(QStringLiteral("deviceListCard")));
    EXPECT_TRUE(test::waitUntil([&] { return route() == QLatin1String("unbind"); }));
    // Unlike the menu, the settings page stays in the stack beneath the page it opens.
    EXPECT_EQ(stack(), (QJsonArray{"home", "setting", "unbind"}));
}

TEST_F(SettingsE2e, SettingsWithoutTheCoreLibrarySwitchToSplitRoutingAndTipUntilSilencedOrTheHostIsReloaded) {
    // Comes before launch() because the client must be started from the prepared folder and meet
    // the replaced helper.
    runWithoutCoreLibrary();
    backend.setConfigValue(QStringLiteral("split_tunnel_rules"), QStringLiteral("a.example|b.example"));
    launch();
    ASSERT_TRUE(go(QStringLiteral("/setting"), QStringLiteral("setting")));
    ASSERT_TRUE(shown(QStringLiteral("routingModeSwitch")));
    EXPECT_EQ(text(QStringLiteral("routingModeCard_subtitle")), "Global Mode");
    // Forgets what the start-up asked of the helper, so the operations checked below come from the
    // switch.
    helper->clearRecords();

    ASSERT_TRUE(click(QStringLiteral("routingModeSwitch")));
    EXPECT_TRUE(test::waitUntil([&] { return text(QStringLiteral("routingModeCard_subtitle")) == QLatin1String("Split Mode"); }));
    EXPECT_EQ(property(QStringLiteral("routingModeCard_subtitle"), QStringLiteral("color")).toString(), "#ff0000");
    // Unchecked stands for split mode and checked for global mode, in line with the subtitle,
    // which read "Global Mode" before the tap.
    EXPECT_FALSE(property(QStringLiteral("routingModeSwitch"), QStringLiteral("checked")).toBool());
    ASSERT_TRUE(test::waitUntil([&] { return dialogTitles() == QStringList{"Routing Mode"}; }));
    EXPECT_TRUE(test::waitUntil([&] { return helper->ops().contains(QStringLiteral("setRule")); }));
    // The list begins at setForce and its first two entries are compared, so setRule must follow
    // directly; operations after them do not matter.
    EXPECT_EQ(helperOpsFrom(QStringLiteral("setForce")).mid(0, 2), (QStringList{"setForce", "setRule"}));
    ASSERT_TRUE(test::waitUntil([&] { return !analyticsEvents("global_mode_change").isEmpty(); }));
    // The default of -1 keeps a missing value from passing for the 0 that the change to split mode
    // has to report.
    EXPECT_EQ(analyticsEvents("global_mode_change").first().value("params").toObject().value("value").toInt(-1), 0);

    // Ticked, the tip stays away for the next switch.
    ASSERT_TRUE(click(QStringLiteral("doNotShowAgainBox")));
    EXPECT_TRUE(test::waitUntil([&] { return storedPreference(QStringLiteral("hideRouteModeTip")).toBool(); }));
    ASSERT_TRUE(answerTopDialog());
    ASSERT_TRUE(test::waitUntil([&] { return dialogs().isEmpty(); }));
    ASSERT_TRUE(click(QStringLiteral("routingModeSwitch")));
    // The second event shows that the switch has been handled. Without this wait the check for no
    // dialog could pass simply by running before a tip had time to open.
    ASSERT_TRUE(test::waitUntil([&] { return analyticsEvents("global_mode_change").size() == 2; }));
    EXPECT_EQ(text(QStringLiteral("routingModeCard_subtitle")), "Global Mode");
    EXPECT_TRUE(dialogs().isEmpty());

    // A host found again makes the tip show once more.
    ASSERT_TRUE(send({{"cmd", "frameAction"}, {"kind", "recheck"}}).value("ok").toBool());
    ASSERT_TRUE(test::waitUntil([&] { return dialogTitles().contains(QStringLiteral("Service Found")); }, std::chrono::seconds(30)))
        << dialogTitles().join(',').toStdString();
    // Invalid means that the key has been removed from the file, not merely set to false.
    EXPECT_TRUE(test::waitUntil([&] { return !storedPreference(QStringLiteral("hideRouteModeTip")).isValid(); }));
    ASSERT_TRUE(answerTopDialog());
    ASSERT_TRUE(go(QStringLiteral("/setting"), QStringLiteral("setting")));
    // The earlier dialog must be gone before the tap, because the last check expects the tip to be
    // the one open dialog.
    ASSERT_TRUE(test::waitUntil([&] { return dialogs().isEmpty(); }));
    ASSERT_TRUE(click(QStringLiteral("routingModeSwitch")));
    EXPECT_TRUE(test::waitUntil([&] { return dialogTitles() == QStringList{"Routing Mode"}; }));
}

// ---- languages

TEST_F(SettingsE2e, LanguagesTheCurrentOneOnlyReportsTheTapAndChineseSwitchesTheWholeApplication) {
    launch();
    ASSERT_TRUE(go(QStringLiteral("/languages"), QStringLiteral("languages")));
    EXPECT_EQ(text(QStringLiteral("languageCard_en_title")), "English");
    EXPECT_EQ(text(QStringLiteral("languageCard_zh_hans_title")), QStringLiteral("简体中文"));
    // The region names alone: the start-up's other region request
    // ("node_region/miscellaneous") may still be on its way.
    const QStringList reloads{QStringLiteral("/api/all/translation"), QStringLiteral("cmd=const"), QStringLiteral("/api/all/node_region?")};
    // Gives one count for each kind of request, in the order of the list above, for one language.
    // A result such as 1, 0, 2 contains a 0, so the second kind has not been asked for yet.
    const auto askedIn = [&](const QString &lang) {
        QList<int> counts;
        for (const QString &kind : reloads) counts << requestsWith({kind, QStringLiteral("lang=") + lang});
        return counts;
    };
    // What the start-up asks in English has been asked before the taps.
    ASSERT_TRUE(test::waitUntil([&] { return !askedIn(QStringLiteral("en")).contains(0); }))
        << requestsWith({QStringLiteral("lang=en")});
    // Taken only after every kind has been asked for at least once; otherwise a start-up request
    // still on its way would later look like a reload caused by the tap.
    const QList<int> englishBefore = askedIn(QStringLiteral("en"));

    ASSERT_TRUE(click(QStringLiteral("languageCard_en")));
    // Waiting for the event proves that the tap was handled, which gives meaning to the missing
    // snack bar on the next line.
    ASSERT_TRUE(test::waitUntil([&] { return hasEvent("lang_code_switch", "en"); }));
    EXPECT_FALSE(shown(QStringLiteral("languageSnackBar")));

    ASSERT_TRUE(click(QStringLiteral("languageCard_zh_hans")));
    EXPECT_TRUE(test::waitUntil([&] { return hasEvent("lang_code_switch", "zh_hans"); }));
    EXPECT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("languageSnackBar")); }));
    EXPECT_EQ(text(QStringLiteral("languageSnackBarText")), QStringLiteral("语言已设置为简体中文"));
    EXPECT_TRUE(test::waitUntil([&] { return storedPreference(QStringLiteral("langCode")).toString() == "zh_hans"; }));
    EXPECT_EQ(value({{"cmd", "window"}}).toObject().value("title").toString(), QStringLiteral("马维特加速器"));
    EXPECT_TRUE(test::waitUntil([&] {
        const QJsonArray items = value({{"cmd", "tray"}}).toArray();
        // The empty check comes first because first() needs an element. The tray's first label
        // stands for the parts of the application outside the window.
        return !items.isEmpty() && items.first().toObject().value("label").toString() == QStringLiteral("未连接");
    }));
    EXPECT_EQ(text(QStringLiteral("pageTitle")), QStringLiteral("语言"));
    // Each language keeps its own name; the current one is drawn in the theme's colour.
    EXPECT_EQ(text(QStringLiteral("languageCard_en_title")), "English");
    // Only rules out plain black; the exact colour of the theme is left open.
    EXPECT_NE(property(QStringLiteral("languageCard_zh_hans_title"), QStringLiteral("color")).toString(), "#000000");
    EXPECT_TRUE(test::waitUntil([&] { return !askedIn(QStringLiteral("zh_hans")).contains(0); }, std::chrono::seconds(15)))
        << requestsWith({QStringLiteral("lang=zh_hans")});
    // The tap on the current language sent nothing before the Chinese ones.
    EXPECT_EQ(askedIn(QStringLiteral("en")), englishBefore);
}

// ---- country

TEST_F(SettingsE2e, CountryDetectionTurnedOnWhileConnectedExplainsAndChangesNothing) {
    // The preference is laid down before the launch, so the client starts with a chosen country
    // and automatic detection off.
    preferences.insert(QStringLiteral("countryCode"), QStringLiteral("US"));
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode();
    launch();
    // A node must be selected before the connect button is pressed, and the connection must stand
    // before the country page is opened, since the refusal depends on it.
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
    ASSERT_TRUE(click(QStringLiteral("connectButton")));
    ASSERT_TRUE(waitStatus("connected"));
    ASSERT_TRUE(go(QStringLiteral("/country"), QStringLiteral("country")));
    EXPECT_FALSE(property(QStringLiteral("countryAutomaticSwitch"), QStringLiteral("checked")).toBool());
    EXPECT_EQ(text(QStringLiteral("countryPickCard_subtitle")), "United States");

    ASSERT_TRUE(click(QStringLiteral("countryAutomaticSwitch")));
    ASSERT_TRUE(test::waitUntil([&] { return dialogs().size() == 1; }));
    const QJsonObject dialog = dialogs().first().toObject();
    EXPECT_EQ(dialog.value("title").toString(), "Country Not Detected");
    EXPECT_EQ(dialog.value("messages").toArray().first().toString(),
              "Your country cannot be detected while the VPN is connected. Please disconnect and try again.");
    // The switch, the stored code and the pick card are checked together: the refused tap must
    // leave all three as they were.
    EXPECT_FALSE(property(QStringLiteral("countryAutomaticSwitch"), QStringLiteral("checked")).toBool());
    EXPECT_EQ(storedPreference(QStringLiteral("countryCode")).toString(), "US");
    EXPECT_TRUE(shown(QStringLiteral("countryPickCard_chevron")));
}

TEST_F(SettingsE2e, CountryPickedFromTheNodeListAsksForItsNodesOnlyWhenItIsNew) {
    preferences.insert(QStringLiteral("countryCode"), QStringLiteral("US"));
    launch();
    ASSERT_TRUE(go(QStringLiteral("/nodes"), QStringLiteral("nodes")));
    ASSERT_TRUE(click(QStringLiteral("countryButton")));
    ASSERT_TRUE(test::waitUntil([&] { return dialogs().size() == 1; }));
    ASSERT_TRUE(send({{"cmd", "answer"}, {"button", "Change"}}).value("ok").toBool());
    ASSERT_TRUE(test::waitUntil([&] { return route() == QLatin1String("country"); }));
    EXPECT_EQ(stack(), (QJsonArray{"home", "nodes", "country"}));
    // Picks a country as a user would: opens the picker, types the search, waits for the option,
    // checks that it has a flag and taps it. It returns true only after the search field has gone.
    // Being a lambda with a bool result it cannot use ASSERT, so each failed step returns false
    // for the caller to assert on.
    const auto pick = [&](const QString &search, const QString &code) {
        if (!click(QStringLiteral("countryPickCard"))) return false;
        if (!test::waitUntil([&] { return shown(QStringLiteral("countrySearchField")); })) return false;
        send({{"cmd", "type"}, {"objectName", "countrySearchField"}, {"text", search}});
        const QString option = QStringLiteral("countryOption_") + code;
        if (!test::waitUntil([&] { return shown(option); })) return false;
        if (!find(option + QStringLiteral("_flag")).value("found").toBool()) return false;
        return click(option) && test::waitUntil([&] { return !shown(QStringLiteral("countrySearchField")); });
    };
    const QString nodeList = QStringLiteral("cmd=nodev2");
    // Counts taken before the picks, since opening the node list may already have asked. The
    // checks below look at the growth, not at absolute numbers.
    const int asked = requestsWith({nodeList});
    const int askedForUs = requestsWith({nodeList, QStringLiteral("country_code=US")});

    // The country that is current already: nothing is asked again.
    ASSERT_TRUE(pick(QStringLiteral("United States"), QStringLiteral("US")));
    EXPECT_EQ(storedPreference(QStringLiteral("countryCode")).toString(), "US");

    // A new country is stored and the node list that follows asks for it.
    ASSERT_TRUE(pick(QStringLiteral("Japan"), QStringLiteral("JP")));
    EXPECT_TRUE(test::waitUntil([&] { return storedPreference(QStringLiteral("countryCode")).toString() == "JP"; }));
    EXPECT_EQ(text(QStringLiteral("countryPickCard_subtitle")), "Japan");
    EXPECT_TRUE(test::waitUntil([&] { return requestsWith({nodeList, QStringLiteral("country_code=JP")}) == 1; }));
    // Covers both picks at once: with 1 request before, 2 are expected now. Had picking the United
    // States again asked too, the total would be 3 and the count for US would have grown as well.
    EXPECT_EQ(requestsWith({nodeList}), asked + 1);
    EXPECT_EQ(requestsWith({nodeList, QStringLiteral("country_code=US")}), askedForUs);
}

} // namespace

// The update check over the root's configuration, dialogs, URL opening and
// analytics, for an application of version 1.2.3 in a window that a test
// navigator mounts or not.
#include "app/content/updatecheck.h"
#include "backend/recordingnavigator.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;

namespace {

// A navigator whose window mounts (or not) a moment after it is asked.
class LateNavigator : public RecordingNavigator {
public:
    // The given limit is ignored: the answer comes after 100 ms, whatever the caller allows. The
    // timer makes the coroutine truly suspend, so a test gets control back while a check waits for
    // its window. isMounted is read after the wait, not when the call is made.
    QCoro::Task<bool> whenMounted(std::chrono::milliseconds) const override {
        QTimer later;
        later.setSingleShot(true);
        later.start(100ms);
        co_await later;
        co_return isMounted;
    }
};

// The checks run against a real configuration and dialog list, and the tests steer them by what
// offer() puts in and by answering or dismissing dialogs. updates is declared last because it is
// built from world, context and navigator; members are destroyed in reverse order, so it also goes
// first.
class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        world->l10n.setLanguage(QStringLiteral("en"));
        // A configuration fetched just now: no check refreshes it.
        world.useHost(QStringLiteral("https://127.0.0.1:9"));
        world->api.markFetched(QStringLiteral("config"), {.all = false, .lang = world->context.lang(), .suffix = {}});
    }

    // Nothing is left open: with nothing offered, no closed prompt comes back.
    void TearDown() override {
        // The block is emptied before anything is closed, because a forced prompt returns after
        // its button for as long as its version is on offer. Closing sits inside the polled
        // condition, so a dialog that appears late is closed on the next round. The wait also
        // covers the updating flag, so a check started without a task to wait on has ended before
        // the members go.
        offer({});
        waitUntil([&] {
            for (int id : world->dialogs.openIds()) world->dialogs.close(id);
            return world->dialogs.openIds().isEmpty() && !isUpdating();
        }, 5s);
    }

    // The configuration answer with an update block and "update_all_channel".
    void offer(const QVariantMap &block, std::optional<QString> channel = std::nullopt) {
        // Without a channel the key is left out of the map altogether, which is not the same as an
        // empty value.
        QVariantMap kv;
        if (channel) kv.insert(QStringLiteral("update_all_channel"), *channel);
        world->config.apply({{"const", QVariantMap{{"kv", kv}, {"update", block}}}});
    }
    // Both option sets leave the channel mode off, and such a check still honours force_version,
    // as the forced prompt test shows. They differ only in interactive: with nothing newer, a
    // silent check ends without a dialog and the button's check says so.
    static UpdateCheckOptions silent() { return {.useChannelMode = false, .refreshConfig = false, .interactive = false}; }
    static UpdateCheckOptions aboutButton() { return {.useChannelMode = false, .refreshConfig = false, .interactive = true}; }

    // Translates in the language set at the moment of the call, so expected titles follow a test
    // that switches language halfway.
    QString text(const char *key) { return world->l10n.translate(QString::fromLatin1(key)); }
    QStringList openTitles() {
        QStringList out;
        for (const QVariant &d : world->dialogs.dialogs()) out << d.toMap().value("title").toString();
        return out;
    }
    // Only the last dialog in the list counts, so a title lying under another dialog does not
    // match. The emptiness test must come first, since constLast() needs an element.
    bool waitForTitle(const char *key) {
        return waitUntil([&] { return !openTitles().isEmpty() && openTitles().constLast() == text(key); }, 5s);
    }
    // Needs at least one open dialog. The tests therefore wait for a title before they ask for the
    // id.
    int topId() { return world->dialogs.openIds().constLast(); }
    bool isUpdating() { return world->config.updateInfo().value("isUpdating").toBool(); }

    TestRoot world;
    AppContext context{world->prefs, PackageInfo{"Vesk", "com.lumoviq.app", "1.2.3", "1"}, world.device, world->user};
    LateNavigator navigator;
    UpdateCheck updates{UpdateCheckDeps{world->config, context, world->l10n, world->dialogs, navigator, world->urls,
                                        world->analytics, world->errors}};
};

} // namespace

TEST(UpdateDownloadAddress, ManifestTakesTheLanguageAndTheVersionFollowsTheQuery) {
    // The language goes in after each "manifest" of the address, folder and file alike, and "en"
    // adds nothing. The version then joins with "?" or, where a query exists, with "&": "a?x=1"
    // becomes "a?x=1&v=1.3.0". An empty address is not refused here but yields "?v=1.3.0", so
    // whether an address can be opened is decided elsewhere.
    const struct {
        const char *url, *language, *version, *address;
    } cases[] = {
        {"https://d.example/manifest.json", "zh_hans", "1.3.0", "https://d.example/manifest_zh_hans.json?v=1.3.0"},
        {"https://d.example/manifest.json", "en", "1.3.0", "https://d.example/manifest.json?v=1.3.0"},
        {"https://d.example/manifest/manifest.json", "zh_hans", "2.0.0",
         "https://d.example/manifest_zh_hans/manifest_zh_hans.json?v=2.0.0"},
        {"https://d.example/a?x=1", "en", "1.3.0", "https://d.example/a?x=1&v=1.3.0"},
        {"https://d.example/a?x=1", "zh_hans", "1.3.0", "https://d.example/a?x=1&v=1.3.0"},
        {"", "en", "1.3.0", "?v=1.3.0"},
        // A version cannot add a parameter of its own.
        {"https://d.example/a", "en", "1.3.0&u=2#x", "https://d.example/a?v=1.3.0%26u%3D2%23x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(updateDownloadAddress(QString::fromUtf8(c.url), QString::fromUtf8(c.language), QString::fromUtf8(c.version)),
                  QString::fromUtf8(c.address));
    }
}

TEST(UpdateOffers, ModeAndVersionsDecideWhetherAPromptShowsAndWhetherItIsForced) {
    // A prompt is offered when the version is above 1.2.3 and the mode is "check" or "force".
    // Forced needs mode "force" and a force_version above 1.2.3, and is worked out apart from
    // offered: the "equal" row is forced yet not offered, so a caller has to look at offered
    // first. In the last row 1.10.0 beats 1.2.3 because 10 is above 2, where a text comparison
    // would put it below.
    const struct {
        const char *name;
        QVariantMap block;
        const char *mode;
        bool offered, forced;
    } cases[] = {
        {"newer, mode check", {{"version", "1.3.0"}}, "check", true, false},
        {"newer, mode force", {{"version", "1.3.0"}}, "force", true, false},
        {"newer, no channel mode", {{"version", "9.0.0"}}, "", false, false},
        {"newer, another mode", {{"version", "9.0.0"}}, "none", false, false},
        {"equal", {{"version", "1.2.3"}, {"force_version", "9.0.0"}}, "force", false, true},
        {"no block", {}, "force", false, false},
        {"forced in mode force", {{"version", "1.3.0"}, {"force_version", "1.2.4"}}, "force", true, true},
        {"force version in mode check", {{"version", "1.3.0"}, {"force_version", "1.2.4"}}, "check", true, false},
        {"force version not above", {{"version", "1.3.0"}, {"force_version", "1.2.3"}}, "force", true, false},
        {"numbers compared as numbers", {{"version", "1.10.0"}}, "check", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const UpdateOffer offer = evaluateUpdateOffer(c.block, QString::fromLatin1(c.mode), QStringLiteral("1.2.3"), "en");
        EXPECT_EQ(offer.offered, c.offered);
        EXPECT_EQ(offer.forced, c.forced);
    }
}

TEST_F(UpdateCheckTest, NothingNewerShowsTheNoUpdateDialogOnlyWhenInteractive) {
    offer({{"version", "1.2.3"}, {"url", "https://d.example/manifest.json"}});
    // runTask returns when the check has ended, so the absence of a dialog can be tested straight
    // away.
    runTask(updates.checkForUpdate(silent()));
    EXPECT_TRUE(openTitles().isEmpty());
    EXPECT_FALSE(isUpdating());

    // The channel mode without "update_all_channel" offers nothing either.
    offer({{"version", "9.0.0"}});
    // Version 9.0.0 is newer, so only the missing channel value can hold the prompt back here.
    UpdateCheckOptions channel = aboutButton();
    channel.useChannelMode = true;
    updates.startCheckForUpdate(channel);
    ASSERT_TRUE(waitForTitle("no_update_title"));
    EXPECT_EQ(world->dialogs.openIds().size(), 1) << "the loading dialog has closed";
    EXPECT_TRUE(isUpdating()) << "until the dialog closes";
    // The second argument tells the two ways of dismissing apart: true is Escape, false a tap
    // outside.
    world->dialogs.dismissRequested(topId(), false);
    EXPECT_TRUE(waitUntil([&] { return !isUpdating(); }));
    EXPECT_TRUE(world.launcher->launched.isEmpty());
}

TEST_F(UpdateCheckTest, ASecondCheckWhileTheFirstWaitsForTheWindowReturnsAtOnce) {
    offer({{"version", "1.3.0"}, {"url", "https://d.example/manifest.json"}});
    // Set before the check starts, so that the navigator's delayed answer is "not mounted".
    navigator.isMounted = false;
    // The task runs at once up to its first suspension, so the flag is already set when the call
    // returns. That flag makes the second check finish without suspending, even though it is
    // interactive as well.
    auto first = updates.checkForUpdate(aboutButton());
    EXPECT_TRUE(isUpdating());
    auto second = updates.checkForUpdate(aboutButton());
    EXPECT_TRUE(second.isReady());
    EXPECT_FALSE(first.isReady());
    // No window came: the first ends without a dialog, its flag cleared.
    runTask(std::move(first));
    EXPECT_TRUE(openTitles().isEmpty());
    EXPECT_FALSE(isUpdating());
}

TEST_F(UpdateCheckTest, PromptButtonOpensTheDownloadAndLogsIt) {
    offer({{"version", "1.3.0"}, {"url", "https://d.example/manifest.json"}, {"message", "Faster"}});
    // The language changes after the configuration was applied and before the check. The address
    // opened below carries zh_hans, so it is built from the language at the time of the check.
    world->l10n.setLanguage(QStringLiteral("zh_hans"));
    updates.startCheckForUpdate(aboutButton());
    ASSERT_TRUE(waitForTitle("update_title"));
    const QVariantMap prompt = world->dialogs.dialogs().constLast().toMap();
    EXPECT_EQ(prompt.value("messages").toList().value(0).toMap().value("text").toString(),
              world->l10n.translate("has_update", {{"new_version", "1.3.0"}, {"message", "Faster"}}));
    EXPECT_FALSE(prompt.value("modal").toBool()) << "a prompt that is not forced closes on a tap outside";
    ASSERT_TRUE(world->dialogs.answer(text("update_button")));
    // What follows is tested without further waiting, so the launch, its log entry and the cleared
    // flag must all be in place once in_app_update is logged.
    ASSERT_TRUE(waitUntil([&] { return world.eventNames().contains("in_app_update"); }));
    EXPECT_EQ(world.launcher->launched, QList<QUrl>{QUrl("https://d.example/manifest_zh_hans.json?v=1.3.0")});
    // Event names and events share their positions, so the index of the name finds the event. The
    // logged address lacks the "?v=1.3.0" that the opened one has.
    const auto &launch = world.sink->events.at(world.eventNames().indexOf("launch_url_update"));
    EXPECT_EQ(launch.params.value("url").toString(), "https://d.example/manifest_zh_hans.json");
    EXPECT_FALSE(isUpdating());
    EXPECT_TRUE(openTitles().isEmpty()) << "a prompt that is not forced does not come back";
}

TEST_F(UpdateCheckTest, ForcedPromptIgnoresEscapeAndOutsideTapsAndComesBackAfterItsButton) {
    offer({{"version", "1.3.0"}, {"force_version", "1.3.0"}, {"url", "https://d.example/manifest.json"}});
    updates.startCheckForUpdate(silent());
    ASSERT_TRUE(waitForTitle("update_title"));
    const int first = topId();
    // Both ways of dismissing are tried on the same id; the prompt must stay open itself, not
    // close and be replaced.
    world->dialogs.dismissRequested(first, true);
    world->dialogs.dismissRequested(first, false);
    EXPECT_TRUE(world->dialogs.isOpen(first));
    EXPECT_TRUE(isUpdating());

    ASSERT_TRUE(world->dialogs.answer(text("update_button")));
    // The title alone would also match the first prompt before it closes. A different id shows
    // that this is a new dialog, and the exact list that no other dialog is open beside it.
    ASSERT_TRUE(waitUntil([&] { return world->dialogs.openIds().size() == 1 && topId() != first && openTitles() == QStringList{text("update_title")}; }, 5s));
    EXPECT_EQ(world.launcher->launched.size(), 1);
    EXPECT_TRUE(world.eventNames().contains("in_app_update"));
    EXPECT_TRUE(isUpdating()) << "the prompt is back";
}

TEST_F(UpdateCheckTest, AForcedPromptWhoseAddressCannotOpenLetsTheUserOnAndSaysSo) {
    const struct {
        const char *name;
        const char *url;
    } cases[] = {{"no address", ""}, {"a scheme nothing opens", "ftp://d.example/manifest.json"}};
    // force_version 1.3.0 is above 1.2.3 and would force the prompt, but an address that cannot be
    // opened takes the force away. Otherwise the user would be held by a prompt whose button leads
    // nowhere.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        offer({{"version", "1.3.0"}, {"force_version", "1.3.0"}, {"url", QString::fromLatin1(c.url)}});
        // Escape closes it: it is not forced.
        updates.startCheckForUpdate(silent());
        ASSERT_TRUE(waitForTitle("update_title"));
        EXPECT_FALSE(world->dialogs.dialogs().constLast().toMap().value("modal").toBool());
        world->dialogs.dismissRequested(topId(), true);
        ASSERT_TRUE(waitUntil([&] { return !isUpdating(); }));
        EXPECT_TRUE(openTitles().isEmpty()) << "and it does not come back";

        // Its button tells the user, opens nothing and does not come back.
        updates.startCheckForUpdate(silent());
        ASSERT_TRUE(waitForTitle("update_title"));
        ASSERT_TRUE(world->dialogs.answer(text("update_button")));
        ASSERT_TRUE(waitForTitle("update_url_invalid_title"));
        EXPECT_EQ(world->dialogs.openIds().size(), 1);
        // The flag is already clear while this message is open, unlike the no-update dialog, which
        // keeps it set until it closes.
        EXPECT_FALSE(isUpdating());
        EXPECT_TRUE(world.launcher->launched.isEmpty());
        // Closed here so that the next row starts without a dialog.
        world->dialogs.dismissRequested(topId(), false);
    }
}

TEST_F(UpdateCheckTest, TheAccountPagesReturnResumesOnlyAnInterruptedCheck) {
    // The channel value is needed because the resumed check runs in channel mode; without it
    // version 1.3.0 would not be offered.
    offer({{"version", "1.3.0"}, {"url", "https://d.example/manifest.json"}}, QStringLiteral("check"));
    updates.resumeInterruptedCheck();
    EXPECT_FALSE(isUpdating());
    EXPECT_TRUE(openTitles().isEmpty());

    // A check left under way: the flag is cleared and a silent check in the
    // channel's mode runs again.
    world->config.setUpdating(true);
    // With the flag still set a new check would return at once, which is why it is cleared before
    // the check runs. It is set again while the prompt is open.
    updates.resumeInterruptedCheck();
    ASSERT_TRUE(waitForTitle("update_title"));
    EXPECT_TRUE(isUpdating());
}

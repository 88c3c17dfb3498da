#include "app/content/homenotice.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <functional>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

// The home notice over the root's configuration and dialogs, shown the way the
// home screen shows it: once on arrival and again on every return to the
// foreground.
TEST(HomeNotice, AnOpenNoticeIsNotShownAgain) {
    TestRoot world;
    world->config.apply({{"const", QVariantMap{{"kv", QVariantMap{{"home_popup", "Maintenance tonight"}}}}}});
    const HomeNoticeDeps deps{world->config, world->secure, world->dialogs, world->urls, world->l10n};
    auto arrival = showHomeNotice(deps, &world->homeNotice);
    ASSERT_EQ(world->dialogs.openIds().size(), 1);
    auto foreground = showHomeNotice(deps, &world->homeNotice); // the window came back while it is open
    EXPECT_EQ(world->dialogs.openIds().size(), 1);
    EXPECT_TRUE(world->homeNotice.showing());

    world->dialogs.close(world->dialogs.openIds().first(), true);
    runTask(std::move(arrival));
    runTask(std::move(foreground));
    EXPECT_FALSE(world->homeNotice.showing());
    // Closed, it shows again on the next return (the do-not-show-again box was left off).
    auto later = showHomeNotice(deps, &world->homeNotice);
    EXPECT_EQ(world->dialogs.openIds().size(), 1);
    world->dialogs.close(world->dialogs.openIds().first(), true);
    runTask(std::move(later));
}

namespace {

class HomeNoticeChecks : public ::testing::Test {
protected:
    // The labels are read from the built-in texts, which load on their own.
    void SetUp() override {
        ASSERT_TRUE(waitUntil([&] { return translate("popup_redirect") != QLatin1String("popup_redirect"); }));
    }
    void configure(const QVariantMap &values) { world->config.apply({{"const", QVariantMap{{"kv", values}}}}); }
    HomeNoticeDeps deps() { return HomeNoticeDeps{world->config, world->secure, world->dialogs, world->urls, world->l10n}; }
    QVariantMap topDialog() { return world->dialogs.dialogs().isEmpty() ? QVariantMap() : world->dialogs.dialogs().last().toMap(); }
    QString translate(const char *key) { return world->l10n.translate(QString::fromLatin1(key)); }
    std::optional<QString> lastClosed() { return runTask(world->secure.read(QStringLiteral("homeNotice"))); }
    // Shows the notice as a start of the home screen does, with the state
    // that start reads, and closes what it shows by the given means.
    void start(HomeNoticeState &state, const std::function<void(int id)> &close) {
        auto shown = showHomeNotice(deps(), &state);
        if (!world->dialogs.openIds().isEmpty()) close(world->dialogs.openIds().last());
        runTask(std::move(shown));
    }
    QList<MemoryAnalyticsSink::Event> events(const QString &name) {
        QList<MemoryAnalyticsSink::Event> out;
        for (const auto &e : world.sink->events)
            if (e.name == name) out << e;
        return out;
    }

    TestRoot world;
};

// With an openable link the dismiss button reads "popup_redirect" and the
// close icon shows; the button opens the link and logs it without its query,
// the close icon opens nothing. Without a link: "popup_dismiss", no icon.
TEST_F(HomeNoticeChecks, TheRedirectButtonOpensTheLinkAndTheCloseIconDoesNot) {
    const QString link = QStringLiteral("https://notice.vesk.test/renew?from=home#top");
    const struct {
        std::optional<QString> link;
        bool pressRedirect;
        const char *label;
        bool closeIcon;
        bool opens;
    } cases[] = {{link, true, "popup_redirect", true, true},
                 {link, false, "popup_redirect", true, false},
                 {std::nullopt, true, "popup_dismiss", false, false},
                 {QStringLiteral("no scheme at all"), true, "popup_dismiss", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link.value_or("absent").toStdString() + (c.pressRedirect ? " button" : " close icon"));
        world.launcher->launched.clear();
        world.sink->events.clear();
        QVariantMap values{{"home_popup", "Plans renew tonight"}};
        if (c.link) values.insert("home_popup_link", *c.link);
        configure(values);
        HomeNoticeState state(world->prefs);
        QVariantMap shown;
        start(state, [&](int id) {
            shown = topDialog();
            if (c.pressRedirect) world->dialogs.pressButton(id, 0);
            else world->dialogs.closeIconPressed(id);
        });
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.value("buttons").toList().first().toMap().value("text").toString(), translate(c.label));
        EXPECT_EQ(shown.value("closeIcon").toBool(), c.closeIcon);
        EXPECT_TRUE(world->dialogs.openIds().isEmpty());
        if (c.opens) {
            ASSERT_TRUE(waitUntil([&] { return !world.launcher->launched.isEmpty(); }));
            EXPECT_EQ(world.launcher->launched, QList<QUrl>{QUrl(link)});
            ASSERT_TRUE(waitUntil([&] { return !events("launch_url_home_notice").isEmpty(); }));
            const QList<MemoryAnalyticsSink::Event> logged = events("launch_url_home_notice");
            ASSERT_EQ(logged.size(), 1);
            EXPECT_EQ(logged.first().params.value("url").toString(), QStringLiteral("https://notice.vesk.test/renew"));
        } else {
            EXPECT_TRUE(world.launcher->launched.isEmpty());
            EXPECT_TRUE(events("launch_url_home_notice").isEmpty());
        }
        EXPECT_EQ(lastClosed(), QStringLiteral("Plans renew tonight"));
    }
}

// A ticked box keeps the same text away at the next start; a changed text
// shows with the box unticked and writes "hideHomeNotice" false.
TEST_F(HomeNoticeChecks, TheTickedBoxHoldsUntilTheTextChanges) {
    configure({{"home_popup", "First notice"}});
    {
        HomeNoticeState state(world->prefs);
        start(state, [&](int id) {
            EXPECT_FALSE(topDialog().value("doNotShowAgain").toBool());
            world->dialogs.toggleDoNotShowAgain(id);
            world->dialogs.closeIconPressed(id); // no close icon without a link: stays
            EXPECT_TRUE(world->dialogs.isOpen(id));
            world->dialogs.dismissRequested(id, true);
        });
        EXPECT_TRUE(state.hide());
    }
    EXPECT_EQ(world->prefs.value("hideHomeNotice").toBool(), true);
    EXPECT_EQ(lastClosed(), QStringLiteral("First notice"));

    { // the next start, with the same text
        HomeNoticeState state(world->prefs);
        auto shown = showHomeNotice(deps(), &state);
        runTask(std::move(shown));
        EXPECT_TRUE(world->dialogs.openIds().isEmpty());
        EXPECT_TRUE(state.hide());
    }

    configure({{"home_popup", "Second notice"}});
    { // the next start, with a changed text
        HomeNoticeState state(world->prefs);
        bool unticked = false;
        start(state, [&](int id) {
            unticked = !topDialog().value("doNotShowAgain").toBool();
            EXPECT_EQ(topDialog().value("messages").toList().first().toMap().value("text").toString(), "Second notice");
            EXPECT_EQ(world->prefs.value("hideHomeNotice").toBool(), false);
            EXPECT_TRUE(world->prefs.contains("hideHomeNotice"));
            world->dialogs.pressButton(id, 0);
        });
        EXPECT_TRUE(unticked);
        EXPECT_FALSE(state.hide());
    }
    EXPECT_EQ(world->prefs.value("hideHomeNotice").toBool(), false);
    EXPECT_EQ(lastClosed(), QStringLiteral("Second notice"));
}

// No "home_popup" (absent or empty): nothing shows and the last closed text
// becomes the empty text.
TEST_F(HomeNoticeChecks, NoNoticeWritesTheEmptyText) {
    for (const std::optional<QString> configured : {std::optional<QString>(), std::optional<QString>(QString())}) {
        SCOPED_TRACE(configured ? "empty" : "absent");
        runTask(world->secure.write(QStringLiteral("homeNotice"), QStringLiteral("An old notice")));
        QVariantMap values{{"home_popup_link", "https://notice.vesk.test/"}};
        if (configured) values.insert("home_popup", *configured);
        configure(values);
        HomeNoticeState state(world->prefs);
        runTask(showHomeNotice(deps(), &state));
        EXPECT_TRUE(world->dialogs.openIds().isEmpty());
        EXPECT_EQ(lastClosed(), QString());
        EXPECT_FALSE(state.showing());
    }
}

} // namespace

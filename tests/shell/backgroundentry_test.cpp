#include "app/shell/backgroundentry.h"
#include "support/asynctest.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace vesk;
using namespace vesk::test;

namespace {
class BackgroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        BackgroundHooks::reset();
        auto &h = BackgroundHooks::instance();
        h.registerServices = []() -> QCoro::Task<> { co_return; };
        h.initAppContext = []() -> QCoro::Task<> { co_return; };
        h.preference = [this](const QString &k) -> std::optional<QString> {
            if (!prefs.contains(k)) return std::nullopt;
            return prefs.value(k);
        };
        h.setPreference = [this](const QString &k, const QString &v) { prefs.insert(k, v); };
        h.logEvent = [this](const QString &e, const QVariantMap &p) { events << qMakePair(e, p); };
        h.now = [this] { return now; };
        h.candidateHosts = [] { return QStringList{"https://a.example", "https://b.example"}; };
        h.refreshRemoteConfig = [this](const QString &host, const QString &code) -> QCoro::Task<std::optional<QString>> {
            tried << host + " " + code;
            if (host.contains("a.example")) co_return QStringLiteral("error_9408");
            co_return std::nullopt;
        };
    }
    void TearDown() override { BackgroundHooks::reset(); }
    QHash<QString, QString> prefs;
    QList<QPair<QString, QVariantMap>> events;
    QStringList tried;
    QDateTime now = QDateTime(QDate(2026, 1, 2), QTime(10, 30, 15, 250));
};
} // namespace

TEST_F(BackgroundTest, RecordsEachRunOfAKind) {
    runTask(recordScheduledRun("background", "headless"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].first, "scheduled_process_run");
    EXPECT_EQ(events[0].second.value("value"), true);
    EXPECT_EQ(events[0].second.value("type"), "background - headless");
    EXPECT_EQ(events[0].second.value("duration"), 0);
    EXPECT_EQ(events[0].second.value("last_run"), "");
    now = now.addSecs(7 * 60 + 30);
    runTask(recordScheduledRun("background", ""));
    EXPECT_EQ(events[1].second.value("value"), false);
    EXPECT_EQ(events[1].second.value("type"), "background ");
    EXPECT_EQ(events[1].second.value("duration"), 7);
    EXPECT_EQ(events[1].second.value("last_run"), "2026-01-02 10:30");
}

TEST_F(BackgroundTest, RunsRefreshOnlyWhenNoUserInterfaceHandlesIt) {
    struct Case {
        const char *name;
        std::optional<QVariantMap> reply;
        QString nextConfig;
        QString type;
        QStringList tried;
    } cases[] = {
        {"ui resumed", QVariantMap{{"state", "AppLifecycleState.resumed"}}, {}, "background - resumed", {}},
        {"ui inactive", QVariantMap{{"state", "inactive"}}, {}, "background - inactive", {}},
        {"no ui", std::nullopt, {}, "background - headless", {"https://a.example bh", "https://b.example bh"}},
        {"ui paused", QVariantMap{{"state", "paused"}}, {}, "background - paused", {"https://a.example bp", "https://b.example bp"}},
        {"not due", std::nullopt, "2026-01-02 11:00:00.000", "background - headless", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prefs.clear();
        events.clear();
        tried.clear();
        if (!c.nextConfig.isEmpty()) prefs.insert("nextConfig", c.nextConfig);
        auto reply = c.reply;
        BackgroundHooks::instance().askUserInterface = [reply]() -> QCoro::Task<std::optional<QVariantMap>> { co_return reply; };
        runTask(runBackgroundRefresh("background"));
        EXPECT_TRUE(backgroundMode());
        EXPECT_EQ(configInterval(), 30);
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events[0].second.value("type").toString(), c.type);
        EXPECT_EQ(tried, c.tried);
        EXPECT_TRUE(prefs.contains("backgroundLastRun"));
    }
}

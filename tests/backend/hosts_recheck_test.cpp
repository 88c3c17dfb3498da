// Host re-check, the reload after it and the host failure dialog.
#include "app/backend/hostdiscovery.h"
#include "app/backend/hostrecheck.h"
#include "app/ui/dialogservice.h"
#include "app/shell/approuter.h"
#include "app/shell/navdeps.h"
#include "support/backendtest.h"
#include "sim/backend/simhostfarm.h"

using namespace std::chrono_literals;

namespace vesk::test {
namespace {

using sim::HostBehaviour;

QCoro::Task<> showAndFlag(AppRouter *router, QVariantMap record, bool *flag) {
    QList<QVariantMap> list;
    list << record;
    co_await showHostFailureDialog(router, list);
    *flag = true;
}

class RecheckTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        resetDiscoveryEnvironment();
        resetHostRecheckHooks();
        NavDeps::reset();
        NavDeps::instance().translate = [](const QString &key, const std::optional<QString> &) { return key; };
        discoveryEnvironment().heartbeatTimeout = 1500ms;
        discoveryEnvironment().tables = DiscoveryTables{};
        router.setMounted(true);
        auto &hooks = hostRecheckHooks();
        hooks.navigator = [this] { return &router; };
        hooks.contextPollStep = 10ms;
        hooks.privacyDelay = 10ms;
        hooks.refreshTranslations = []() -> QCoro::Task<> { co_return; };
        hooks.repairNetwork = [this](AppRouter *) -> QCoro::Task<> {
            ++repairs;
            co_return;
        };
        prefs->setValue(QStringLiteral("privacyPolicyAgreed"), true);
        closeAllDialogs();
    }
    void TearDown() override {
        closeAllDialogs();
        resetHostRecheckHooks();
        resetDiscoveryEnvironment();
        NavDeps::reset();
        BackendTest::TearDown();
    }
    static void closeAllDialogs() {
        for (int id : DialogService::instance().openIds()) DialogService::instance().close(id);
    }
    static QVariantMap topDialog() {
        const QVariantList d = DialogService::instance().dialogs();
        return d.isEmpty() ? QVariantMap() : d.constLast().toMap();
    }
    static QVariantMap failure(const QString &type, const QString &text, const QString &code) {
        return {{"host", "https://h"},
                {"error", QVariantMap{{"raw", QVariant::fromValue(ApiTransportError{type, text, true})}, {"message", code}, {"error_code", code}}}};
    }

    AppRouter router;
    int repairs = 0;
};

TEST_F(RecheckTest, FailureDialogVariants) {
    // Keys as texts, and "retry_hosts_check" as the first key that has one.
    NavDeps::instance().translate = [](const QString &key, const std::optional<QString> &) { return key; };
    NavDeps::instance().translateFirst = [](const QStringList &keys, const std::optional<QString> &) { return keys.constFirst(); };
    struct Case {
        const char *name;
        QVariantMap record;
        bool closeIcon;
        QString button;
        bool runsRepair;
    } cases[] = {
        {"client error offers repair", failure("ClientException", "ClientException: Connection refused", "error_7400"), true, "repair_network", true},
        {"time-out only retries", failure("TimeoutException", "TimeoutException after 60000 ms", "error_9408"), false, "retry_hosts_check", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        repairs = 0;
        HostState::instance().setDiscoveryRunning(true); // keeps the follow-up re-check from running
        bool done = false;
        auto task = showAndFlag(&router, c.record, &done);
        ASSERT_TRUE(waitUntil([] { return !DialogService::instance().dialogs().isEmpty(); }));
        const QVariantMap dialog = topDialog();
        EXPECT_EQ(dialog.value("title").toString(), QStringLiteral("host_get_failed_title"));
        EXPECT_EQ(dialog.value("closeIcon").toBool(), c.closeIcon);
        EXPECT_EQ(dialog.value("messages").toList().value(0).toMap().value("text").toString(), c.record.value("error").toMap().value("message").toString());
        EXPECT_TRUE(DialogService::instance().answer(c.button));
        EXPECT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(repairs, c.runsRepair ? 1 : 0);
        HostState::instance().setDiscoveryRunning(false);
    }
    // The close icon runs nothing.
    repairs = 0;
    bool done = false;
    auto task2 = showAndFlag(&router, cases[0].record, &done);
    ASSERT_TRUE(waitUntil([] { return !DialogService::instance().dialogs().isEmpty(); }));
    DialogService::instance().closeIconPressed(topDialog().value("id").toInt());
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(repairs, 0);
    // An empty list shows nothing.
    runTask(showHostFailureDialog(&router, {}));
    EXPECT_TRUE(DialogService::instance().dialogs().isEmpty());
}

TEST_F(RecheckTest, FailedRecheckClearsTheFlagClosesLoadingAndShowsTheDialog) {
    sim::SimHostFarm farm(1);
    farm.setBehaviour(0, HostBehaviour::Refuse);
    HostState::instance().setSavedHosts({farm.baseUrl(0)});
    runTask(recheckHosts());
    EXPECT_FALSE(HostState::instance().discoveryRunning());
    ASSERT_TRUE(waitUntil([] { return DialogService::instance().dialogs().size() == 1; }));
    EXPECT_EQ(topDialog().value("title").toString(), QStringLiteral("host_get_failed_title")); // the loading dialog is gone
    closeAllDialogs();
    // Silent: nothing shown, and the next re-check may start at once.
    runTask(recheckHosts({.silent = true}));
    EXPECT_FALSE(HostState::instance().discoveryRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(DialogService::instance().dialogs().isEmpty());
}

TEST_F(RecheckTest, SecondRecheckWhileOneRunsSendsNoHeartbeat) {
    sim::SimHostFarm farm(1);
    farm.setBehaviour(0, HostBehaviour::Answer, 300);
    HostState::instance().setSavedHosts({farm.baseUrl(0)});
    bool firstDone = false;
    auto first = [](bool &flag) -> QCoro::Task<> {
        co_await recheckHosts();
        flag = true;
    }(firstDone);
    ASSERT_TRUE(HostState::instance().discoveryRunning());
    runTask(recheckHosts({.silent = true, .serviceReset = true}));
    EXPECT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_EQ(farm.heartbeats(0), 1);
    // The reload ends the re-check: the loading dialog closed, the success shown.
    EXPECT_TRUE(waitUntil([] { return !HostState::instance().discoveryRunning(); }));
    ASSERT_TRUE(waitUntil([] { return DialogService::instance().dialogs().size() == 1; }));
    EXPECT_EQ(topDialog().value("title").toString(), QStringLiteral("host_get_success_title"));
}

TEST_F(RecheckTest, NoNavigatorDoesNothing) {
    hostRecheckHooks().navigator = [] { return static_cast<AppRouter *>(nullptr); };
    sim::SimHostFarm farm(1);
    HostState::instance().setSavedHosts({farm.baseUrl(0)});
    runTask(recheckHosts());
    EXPECT_FALSE(HostState::instance().discoveryRunning());
    EXPECT_EQ(farm.heartbeats(0), 0);
}

TEST_F(RecheckTest, RunEndingWithoutCallbacksStillClearsFlagAndLoading) {
    // Another run settles the host while this one probes: this run's batch
    // does not override, so neither onChosen nor onFailure comes.
    sim::SimHostFarm farm(2);
    farm.setBehaviour(0, HostBehaviour::Refuse);
    // Held long enough that the overlapping run below settles first even on a busy machine.
    farm.setBehaviour(1, HostBehaviour::Answer, 2000);
    HostState::instance().setSavedHosts({farm.baseUrl(0)});
    discoveryEnvironment().tables->builtinHosts = {farm.baseUrl(1)};
    HostState::instance().setApiHost(farm.baseUrl(1));
    bool done = false;
    auto task = [](bool &flag) -> QCoro::Task<> {
        co_await recheckHosts();
        flag = true;
    }(done);
    // While the built-in group waits, another run settles the host.
    ASSERT_TRUE(waitUntil([&] { return farm.heartbeatsReceived(1) == 1; }));
    HostState::instance().setHostChosen(true);
    HostState::instance().setCandidateHosts(HostState::instance().candidateHosts()); // apiHost is a candidate
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(HostState::instance().discoveryRunning());
    QCoreApplication::processEvents();
    for (const QVariant &d : DialogService::instance().dialogs())
        EXPECT_NE(d.toMap().value("icon").toMap().value("kind").toString(), QStringLiteral("progress"));
}

} // namespace
} // namespace vesk::test

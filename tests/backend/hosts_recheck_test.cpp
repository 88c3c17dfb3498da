// Host re-check, the reload after it and the host failure dialog.
#include "app/backend/hostdiscovery.h"
#include "app/backend/hostrecheck.h"
#include "recordinghostreload.h"
#include "recordingnavigator.h"
#include "recordingrepairer.h"
#include "sim/backend/simhostfarm.h"
#include "translatedbackendtest.h"

using namespace std::chrono_literals;

namespace vesk::test {
namespace {

using sim::HostBehaviour;

QCoro::Task<> showAndFlag(HostRecheck &recheck, QVariantMap record, bool *flag) {
    QList<QVariantMap> list;
    list << record;
    co_await recheck.showHostFailureDialog(list);
    *flag = true;
}

// A re-check over the application's services, with the reload, the network
// repair and the window's navigation of the features above it recorded.
class RecheckTest : public TranslatedBackendTest {
protected:
    void SetUp() override {
        TranslatedBackendTest::SetUp();
        DiscoverySettings &settings = root().discovery.settings();
        settings.heartbeatTimeout = 1500ms;
        settings.tables = DiscoveryTables{};
        recheck = makeRecheck(navigator, reload, repair);
    }
    void TearDown() override {
        closeAllDialogs();
        recheck.reset();
        TranslatedBackendTest::TearDown();
    }
    HostState &hosts() { return root().hosts; }
    DialogService &dialogs() { return root().dialogs; }
    static QVariantMap failure(const QString &type, const QString &text, const QString &code) {
        return {{"host", "https://h"},
                {"error", QVariantMap{{"raw", QVariant::fromValue(ApiTransportError{type, text, true})}, {"message", code}, {"error_code", code}}}};
    }

    RecordingNavigator navigator;
    RecordingHostReload reload;
    RecordingRepairer repair;
    std::unique_ptr<HostRecheck> recheck;
};

TEST_F(RecheckTest, FailureDialogVariants) {
    // "retry_hosts_check" is the first of the retry keys with a text.
    struct Case {
        const char *name;
        QVariantMap record;
        bool closeIcon;
        QString button;
        bool runsRepair;
    } cases[] = {
        {"client error offers repair", failure("ClientException", "ClientException: Connection refused", "error_7400"), true,
         text(QStringLiteral("repair_network")), true},
        {"time-out only retries", failure("TimeoutException", "TimeoutException after 60000 ms", "error_9408"), false,
         text(QStringLiteral("retry_hosts_check")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        repair.repairs = 0;
        hosts().setDiscoveryRunning(true); // keeps the follow-up re-check from running
        bool done = false;
        auto task = showAndFlag(*recheck, c.record, &done);
        ASSERT_TRUE(waitUntil([this] { return !dialogs().dialogs().isEmpty(); }));
        const QVariantMap dialog = topDialog();
        EXPECT_EQ(dialog.value("title").toString(), text(QStringLiteral("host_get_failed_title")));
        EXPECT_EQ(dialog.value("closeIcon").toBool(), c.closeIcon);
        EXPECT_EQ(dialog.value("messages").toList().value(0).toMap().value("text").toString(), c.record.value("error").toMap().value("message").toString());
        EXPECT_TRUE(dialogs().answer(c.button));
        EXPECT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(repair.repairs, c.runsRepair ? 1 : 0);
        hosts().setDiscoveryRunning(false);
    }
    // The close icon runs nothing.
    repair.repairs = 0;
    bool done = false;
    auto task2 = showAndFlag(*recheck, cases[0].record, &done);
    ASSERT_TRUE(waitUntil([this] { return !dialogs().dialogs().isEmpty(); }));
    dialogs().closeIconPressed(topDialog().value("id").toInt());
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(repair.repairs, 0);
    // An empty list shows nothing.
    runTask(recheck->showHostFailureDialog({}));
    EXPECT_TRUE(dialogs().dialogs().isEmpty());
}

TEST_F(RecheckTest, FailedRecheckClearsTheFlagClosesLoadingAndShowsTheDialog) {
    sim::SimHostFarm farm(1);
    farm.setBehaviour(0, HostBehaviour::Refuse);
    hosts().setSavedHosts({farm.baseUrl(0)});
    runTask(recheck->recheckHosts());
    EXPECT_FALSE(hosts().discoveryRunning());
    ASSERT_TRUE(waitUntil([this] { return dialogs().dialogs().size() == 1; }));
    EXPECT_EQ(topDialog().value("title").toString(), text(QStringLiteral("host_get_failed_title"))); // the loading dialog is gone
    closeAllDialogs();
    // Silent: nothing shown, and the next re-check may start at once.
    runTask(recheck->recheckHosts({.silent = true}));
    EXPECT_FALSE(hosts().discoveryRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs().dialogs().isEmpty());
}

TEST_F(RecheckTest, SecondRecheckWhileOneRunsSendsNoHeartbeat) {
    sim::SimHostFarm farm(1);
    farm.setBehaviour(0, HostBehaviour::Answer, 300);
    hosts().setSavedHosts({farm.baseUrl(0)});
    bool firstDone = false;
    auto first = [](HostRecheck &r, bool &flag) -> QCoro::Task<> {
        co_await r.recheckHosts();
        flag = true;
    }(*recheck, firstDone);
    ASSERT_TRUE(hosts().discoveryRunning());
    runTask(recheck->recheckHosts({.silent = true, .serviceReset = true}));
    EXPECT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_EQ(farm.heartbeats(0), 1);
    // The reload ends the re-check: the loading dialog closed, the success shown.
    EXPECT_TRUE(waitUntil([this] { return !hosts().discoveryRunning(); }));
    EXPECT_EQ(reload.reloads, 1);
    ASSERT_TRUE(waitUntil([this] { return dialogs().dialogs().size() == 1; }));
    EXPECT_EQ(topDialog().value("title").toString(), text(QStringLiteral("host_get_success_title")));
}

TEST_F(RecheckTest, NoMountedNavigatorDoesNothing) {
    navigator.isMounted = false; // a headless run: no view shows the pages
    sim::SimHostFarm farm(1);
    hosts().setSavedHosts({farm.baseUrl(0)});
    runTask(recheck->recheckHosts());
    EXPECT_FALSE(hosts().discoveryRunning());
    EXPECT_EQ(farm.heartbeats(0), 0);
}

TEST_F(RecheckTest, RunEndingWithoutCallbacksStillClearsFlagAndLoading) {
    // Another run settles the host while this one probes: this run's batch
    // does not override, so the run decides neither a choice nor a failure.
    sim::SimHostFarm farm(2);
    farm.setBehaviour(0, HostBehaviour::Refuse);
    // Held long enough that the overlapping run below settles first even on a busy machine.
    farm.setBehaviour(1, HostBehaviour::Answer, 2000);
    hosts().setSavedHosts({farm.baseUrl(0)});
    root().discovery.settings().tables.builtinHosts = {farm.baseUrl(1)};
    hosts().setApiHost(farm.baseUrl(1));
    bool done = false;
    auto task = [](HostRecheck &r, bool &flag) -> QCoro::Task<> {
        co_await r.recheckHosts();
        flag = true;
    }(*recheck, done);
    // While the built-in group waits, another run settles the host.
    ASSERT_TRUE(waitUntil([&] { return farm.heartbeatsReceived(1) == 1; }));
    hosts().setHostChosen(true);
    hosts().setCandidateHosts(hosts().candidateHosts()); // apiHost is a candidate
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(hosts().discoveryRunning());
    QCoreApplication::processEvents();
    for (const QVariant &d : dialogs().dialogs())
        EXPECT_NE(d.toMap().value("icon").toMap().value("kind").toString(), QStringLiteral("progress"));
}

} // namespace
} // namespace vesk::test

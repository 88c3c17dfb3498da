// The diagnostics section: rows and the service switch against the simulated backend.
#include "app/backend/diagnosticsstate.h"
#include "app/backend/hostdiscovery.h"
#include "app/backend/hostrecheck.h"
#include "app/ui/dialogservice.h"
#include "app/shell/approuter.h"
#include "app/foundation/localisationcontroller.h"
#include "support/backendtest.h"
#include "platform/memorysecurestorage.h"

using namespace std::chrono_literals;

namespace vesk::test {
namespace {

class DiagnosticsTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        resetDiscoveryEnvironment();
        resetHostRecheckHooks();
        resetDiagnosticsHooks();
        discoveryEnvironment().tables = DiscoveryTables{};
        startBackend();
        // Routing home may keep the router beyond a test: one for the process.
        static AppRouter *router = new AppRouter;
        router->setMounted(true);
        auto &hooks = hostRecheckHooks();
        hooks.navigator = [] { return router; };
        hooks.contextPollStep = 10ms;
        hooks.refreshTranslations = []() -> QCoro::Task<> { co_return; };
        hooks.replaceSecureStorage = [] {
            ServiceRegistry::instance().registerInstance<SecureStorage>(
                QStringLiteral("SecureStorage"), std::make_shared<MemorySecureStorage>(AppContext::instance().app() + "_app_config_service"));
        };
        AppContext::instance().setApp(QStringLiteral("brandA"));
        prefs->setValue(QStringLiteral("app"), QStringLiteral("brandA"));
        hooks.replaceSecureStorage();
        closeAll();
        // Dialog texts come from the loaded tables.
        ASSERT_TRUE(waitUntil([] { return findLocalisation()->tables().value("en").contains("tray_show"); }));
    }
    void TearDown() override {
        closeAll();
        resetDiagnosticsHooks();
        resetHostRecheckHooks();
        resetDiscoveryEnvironment();
        BackendTest::TearDown();
    }
    static void closeAll() {
        for (int id : DialogService::instance().openIds()) DialogService::instance().close(id);
    }
    static QString text(const char *key) { return findLocalisation()->translate(QString::fromLatin1(key)); }
    static QString account() { return ServiceRegistry::instance().get<SecureStorage>()->account(); }
    static QVariantMap onlyDialog() {
        const QVariantList d = DialogService::instance().dialogs();
        return d.size() == 1 ? d.constFirst().toMap() : QVariantMap();
    }
};

TEST_F(DiagnosticsTest, FailedSwitchLeavesWordPreferenceAndAccountAsTheyWere) {
    struct Case {
        const char *name;
        bool configFails;
    } cases[] = {{"configuration refused under the new word", true}, {"failure after the keychain account changed", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        closeAll();
        sim->clearFaults();
        if (c.configFails) {
            sim::Fault fault;
            fault.status = 500;
            sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=const"), fault);
            hostRecheckHooks().loadCachedUserStatus = []() -> QCoro::Task<> { co_return; };
        } else {
            hostRecheckHooks().loadCachedUserStatus = []() -> QCoro::Task<> {
                throw std::runtime_error("stored user unreadable");
                co_return;
            };
        }
        DiagnosticsState state;
        state.setHostUrl(sim->baseUrl());
        state.setAppWord(QStringLiteral("brandB"));
        runTask(state.switchService());
        ASSERT_TRUE(waitUntil([&] { return !state.busy() && !onlyDialog().isEmpty(); }));
        EXPECT_EQ(onlyDialog().value("title").toString(), text("brain_change_failed_title"));
        EXPECT_EQ(onlyDialog().value("messages").toList().value(0).toMap().value("text").toString(), text("brain_app_invalid"));
        EXPECT_EQ(AppContext::instance().app(), QStringLiteral("brandA"));
        EXPECT_EQ(prefs->value(QStringLiteral("app")).toString(), QStringLiteral("brandA"));
        EXPECT_EQ(account(), QStringLiteral("brandA_app_config_service"));
        EXPECT_EQ(HostState::instance().apiHost(), sim->baseUrl()); // the typed host answered
        EXPECT_EQ(prefs->value(QStringLiteral("host")).toString(), sim->baseUrl());
    }
}

TEST_F(DiagnosticsTest, EmptyAppWordSwitchesToTheDefault) {
    DiagnosticsState state;
    state.setHostUrl(sim->baseUrl());
    state.setAppWord(QString());
    runTask(state.switchService());
    ASSERT_TRUE(waitUntil([&] { return !state.busy() && !onlyDialog().isEmpty(); }));
    EXPECT_EQ(onlyDialog().value("title").toString(), text("brain_change_success_title"));
    EXPECT_EQ(AppContext::instance().app(), QStringLiteral("vesk"));
    EXPECT_EQ(state.appWord(), QStringLiteral("vesk"));
    EXPECT_FALSE(prefs->contains(QStringLiteral("app")));
    EXPECT_EQ(account(), QStringLiteral("vesk_app_config_service"));
}

TEST_F(DiagnosticsTest, InvalidWordAndSecondPressDoNothingElse) {
    DiagnosticsState state;
    state.setHostUrl(sim->baseUrl());
    state.setAppWord(QStringLiteral("bad word!"));
    runTask(state.switchService());
    EXPECT_EQ(onlyDialog().value("title").toString(), text("brain_app_invalid"));
    EXPECT_EQ(sim->requestCount(QStringLiteral("/light/link")), 0);
    closeAll();
    // Two quick presses: one switch.
    state.setAppWord(QStringLiteral("brandA"));
    state.switchServiceApp();
    state.switchServiceApp();
    ASSERT_TRUE(waitUntil([&] { return !state.busy() && !DialogService::instance().dialogs().isEmpty(); }));
    EXPECT_EQ(sim->requestCount(QStringLiteral("/light/link")), 1);
}

TEST_F(DiagnosticsTest, RowsShowDefaults) {
    DiagnosticsState state;
    EXPECT_EQ(state.clipboardRows(), QStringList{QStringLiteral("-- No Data --")});
    EXPECT_EQ(state.infoRows().value(0), QStringLiteral("Core ==> N/A"));
    AppContext::instance().setClipboardData({{"ref", "abc"}});
    EXPECT_EQ(state.clipboardRows(), QStringList{QStringLiteral("ref ==> abc")});
    // Without a channel entry, the channel section is left out.
    const QVariantList sections = state.sections();
    ASSERT_EQ(sections.size(), 4);
    EXPECT_EQ(sections.at(0).toMap().value("title").toString(), QStringLiteral("Domain List"));
    EXPECT_EQ(sections.at(0).toMap().value("entries").toList().value(0).toMap().value("text").toString(), sim->baseUrl());
}

} // namespace
} // namespace vesk::test

#include "app/ui/sharedviews.h"
#include "app/ui/theme.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

namespace vesk::test {
namespace {

TEST_F(DiagnosticsTest, SectionViewBindsToItsState) {
    DiagnosticsState state;
    Theme theme;
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("localisation"), findLocalisation());
    engine.rootContext()->setContextProperty(QStringLiteral("theme"), &theme);
    engine.rootContext()->setContextProperty(QStringLiteral("sharedViews"), SharedViews::instance());
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/DiagnosticsSection.qml")));
    std::unique_ptr<QObject> view(component.createWithInitialProperties({{QStringLiteral("state"), QVariant::fromValue<QObject *>(&state)}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    auto *hostField = view->findChild<QObject *>(QStringLiteral("diagnosticsHostUrl"));
    ASSERT_TRUE(hostField);
    EXPECT_EQ(hostField->property("text").toString(), sim->baseUrl());
    auto *appField = view->findChild<QObject *>(QStringLiteral("diagnosticsAppWord"));
    ASSERT_TRUE(appField);
    EXPECT_EQ(appField->property("text").toString(), QStringLiteral("brandA"));
}

} // namespace
} // namespace vesk::test

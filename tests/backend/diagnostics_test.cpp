// The diagnostics section: rows and the service switch against the simulated backend.
#include "app/backend/diagnosticsstate.h"
#include "app/backend/hostdiscovery.h"
#include "recordinghostreload.h"
#include "recordingnavigator.h"
#include "sim/backend/simhostfarm.h"
#include "translatedbackendtest.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

using namespace std::chrono_literals;

namespace vesk::test {
namespace {

// The diagnostics section over the application's services, with the reload
// and the window's navigation of the features above it recorded.
class DiagnosticsTest : public TranslatedBackendTest {
protected:
    // The base set-up comes first because root() is used right after it. The word brandA then goes
    // to three places: the context, the "app" preference and the keychain account. The switch
    // tests compare these three with brandA again after a failed switch.
    void SetUp() override {
        TranslatedBackendTest::SetUp();
        // Emptied before the backend starts, so no built-in host joins the candidates. The test
        // with a typed host relies on this: it asserts that the simulated host is the sole
        // candidate.
        root().discovery.settings().tables = DiscoveryTables{};
        startBackend();
        // Running under another app word, with its own keychain account.
        root().context.setApp(QStringLiteral("brandA"));
        root().prefs.setValue(QStringLiteral("app"), QStringLiteral("brandA"));
        root().secure.openFor(QStringLiteral("brandA"));
    }
    void TearDown() override {
        closeAllDialogs();
        TranslatedBackendTest::TearDown();
    }
    // The navigator and the reload passed in are fixture members, so they outlive the state that a
    // test holds as a local, and the test can read from them what a switch did.
    std::unique_ptr<DiagnosticsState> makeState() {
        CompositionRoot &r = root();
        return std::make_unique<DiagnosticsState>(DiagnosticsDeps{r.hosts, r.discovery, r.api, r.config, r.context, r.secure, r.prefs, r.tunnel,
                                                                  r.dialogs, navigator, r.urls, r.l10n, reload, *world->share, r.snackBar,
                                                                  r.errors});
    }
    // Hides the base's text(), hence the qualified call. Expected strings are looked up by key, so
    // the tests hold no translated wording.
    QString text(const char *key) { return TranslatedBackendTest::text(QString::fromLatin1(key)); }
    // The keychain account the secure values go to now: the one opened last.
    QString account() const { return world->storageAccounts.value(world->storageAccounts.size() - 1); }
    // Gives an empty map both when no dialog is open and when several are. A wait on a non-empty
    // result therefore ends with exactly one dialog, and a stray second one makes the title checks
    // fail.
    QVariantMap onlyDialog() {
        const QVariantList d = root().dialogs.dialogs();
        return d.size() == 1 ? d.constFirst().toMap() : QVariantMap();
    }
    QString app() { return root().context.app(); }

    RecordingNavigator navigator;
    RecordingHostReload reload;
};

// Breaks the switch at two stages: while the configuration is fetched, and in the reload after the
// keychain account has changed. Both must end with the same dialog and with the word, preference
// and account back at brandA, while the typed host stays in use.
TEST_F(DiagnosticsTest, FailedSwitchLeavesWordPreferenceAndAccountAsTheyWere) {
    struct Case {
        const char *name;
        // The order of the cases matters. Opened accounts pile up in world->storageAccounts, so
        // after the second case brandB's account is in the list for good, and the first case,
        // which expects it to be absent, would fail if it ran later.
        bool configFails;
    } cases[] = {{"configuration refused under the new word", true}, {"failure after the keychain account changed", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture. A dialog left from the first would make onlyDialog() empty
        // or pass for the new one, and its 500 fault would stop the second case before the reload.
        closeAllDialogs();
        sim->clearFaults();
        if (c.configFails) {
            sim::Fault fault;
            fault.status = 500;
            sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=const"), fault);
        }
        // The opposite of the configuration fault, so each case has a single cause of failure.
        reload.failing = !c.configFails;
        const auto state = makeState();
        state->setHostUrl(sim->baseUrl());
        state->setAppWord(QStringLiteral("brandB"));
        runTask(state->switchService());
        // Idle alone is not enough, since the checks below read the dialog.
        ASSERT_TRUE(waitUntil([&] { return !state->busy() && !onlyDialog().isEmpty(); }));
        EXPECT_EQ(onlyDialog().value("title").toString(), text("brain_change_failed_title"));
        EXPECT_EQ(onlyDialog().value("messages").toList().value(0).toMap().value("text").toString(), text("brain_app_invalid"));
        EXPECT_EQ(app(), QStringLiteral("brandA"));
        EXPECT_EQ(root().prefs.value(QStringLiteral("app")).toString(), QStringLiteral("brandA"));
        EXPECT_EQ(account(), QStringLiteral("brandA_app_config_service"));
        // Failing after the configuration came, the switch had moved to the new account.
        EXPECT_EQ(world->storageAccounts.contains(QStringLiteral("brandB_app_config_service")), !c.configFails);
        EXPECT_EQ(root().hosts.apiHost(), sim->baseUrl()); // the typed host answered
        EXPECT_EQ(root().prefs.value(QStringLiteral("host")).toString(), sim->baseUrl());
    }
}

// An empty word means the default one. The state's own field is filled with "vesk" too, while the
// preference is removed instead of being set to the default.
TEST_F(DiagnosticsTest, EmptyAppWordSwitchesToTheDefault) {
    const auto state = makeState();
    state->setHostUrl(sim->baseUrl());
    state->setAppWord(QString());
    runTask(state->switchService());
    ASSERT_TRUE(waitUntil([&] { return !state->busy() && !onlyDialog().isEmpty(); }));
    EXPECT_EQ(onlyDialog().value("title").toString(), text("brain_change_success_title"));
    EXPECT_EQ(app(), QStringLiteral("vesk"));
    EXPECT_EQ(state->appWord(), QStringLiteral("vesk"));
    EXPECT_FALSE(root().prefs.contains(QStringLiteral("app")));
    EXPECT_EQ(account(), QStringLiteral("vesk_app_config_service"));
}

// A malformed word is turned down before any heartbeat goes out, and its dialog carries the reason
// in the title, unlike a failed switch, which has it in the messages.
TEST_F(DiagnosticsTest, InvalidWordAndSecondPressDoNothingElse) {
    const auto state = makeState();
    state->setHostUrl(sim->baseUrl());
    state->setAppWord(QStringLiteral("bad word!"));
    runTask(state->switchService());
    EXPECT_EQ(onlyDialog().value("title").toString(), text("brain_app_invalid"));
    EXPECT_EQ(sim->requestCount(QStringLiteral("/light/link")), 0);
    closeAllDialogs();
    // Two quick presses: one switch.
    state->setAppWord(QStringLiteral("brandA"));
    // No event loop runs between the two calls, so the second one meets a switch that has started
    // but cannot have had its answer yet.
    state->switchServiceApp();
    state->switchServiceApp();
    ASSERT_TRUE(waitUntil([&] { return !state->busy() && !root().dialogs.dialogs().isEmpty(); }));
    // The count covers the whole test: none for the invalid word, one for the two presses.
    EXPECT_EQ(sim->requestCount(QStringLiteral("/light/link")), 1);
}

TEST_F(DiagnosticsTest, ASecondPressDuringASlowApplyStartsNothing) {
    // The first switch fails in its reload, so its rollback would undo a
    // second one that got going meanwhile.
    reload.held = true;
    // With both flags set, the reload waits until held is cleared and then fails, which leaves
    // time to press again in the middle of the apply.
    reload.failing = true;
    const auto state = makeState();
    state->setHostUrl(sim->baseUrl());
    state->setAppWord(QStringLiteral("brandB"));
    ASSERT_TRUE(state->switchServiceApp());
    // The reload is counted when it begins, not when it ends, so this returns while it is still
    // held.
    ASSERT_TRUE(waitUntil([&] { return reload.reloads == 1; }));
    // The heartbeat is over; the apply is not.
    EXPECT_TRUE(state->busy());
    state->setAppWord(QStringLiteral("brandC"));
    // Both ways in are tried, the button's call and the task itself. Each must answer false and
    // leave the running switch alone.
    EXPECT_FALSE(state->switchServiceApp());
    EXPECT_FALSE(runTask(state->switchService()));
    reload.held = false;
    ASSERT_TRUE(waitUntil([&] { return !state->busy(); }));
    EXPECT_EQ(sim->requestCount(QStringLiteral("/light/link")), 1);
    EXPECT_EQ(reload.reloads, 1);
    EXPECT_EQ(onlyDialog().value("title").toString(), text("brain_change_failed_title"));
    // Neither brandB, which was rolled back, nor brandC, which was typed during the apply.
    EXPECT_EQ(app(), QStringLiteral("brandA"));
    EXPECT_EQ(account(), QStringLiteral("brandA_app_config_service"));
}

TEST_F(DiagnosticsTest, APressedRowIsCopiedToTheClipboardAndSaysSo) {
    const auto state = makeState();
    state->copy(QStringLiteral("ref ==> abc"));
    EXPECT_EQ(world->share->copied, QStringList{QStringLiteral("ref ==> abc")});
    EXPECT_TRUE(root().snackBar.shown());
    EXPECT_EQ(root().snackBar.text(), text("clipboard_copied"));
}

TEST_F(DiagnosticsTest, SuccessComesHalfASecondAfterTheReload) {
    std::optional<qint64> shown;
    const QString success = text("brain_change_success_title");
    // Goes before the value it writes, so the tear-down's closing dialogs find no watcher.
    QObject watch;
    // Notes the time since the reload's end when the success dialog first shows. The test on shown
    // keeps later dialog changes from overwriting that first reading.
    QObject::connect(&root().dialogs, &DialogService::dialogsChanged, &watch, [&] {
        if (!shown && onlyDialog().value("title").toString() == success) shown = reload.sinceDone.elapsed();
    });
    const auto state = makeState();
    state->setHostUrl(sim->baseUrl());
    runTask(state->switchService());
    ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }));
    EXPECT_EQ(navigator.opened, QStringList{QStringLiteral("home")});
    // A lower bound without an upper one, so a slow machine cannot fail the test.
    EXPECT_GE(*shown, 500);
}

// Uses a second backend as the typed host. The switch applies it although it is not in the
// candidate list, and a discovery run follows that may move the client to a candidate for a while.
// The test waits through that detour and checks that the typed host is in use again.
TEST_F(DiagnosticsTest, ATypedHostThatIsNoCandidateStaysInUseAfterTheExtraDiscovery) {
    sim::SimBackend typed;
    ASSERT_TRUE(typed.listen());
    // The premise of the test: the typed host is not among the candidates.
    ASSERT_EQ(root().hosts.candidateHosts(), QStringList{sim->baseUrl()});
    const auto state = makeState();
    state->setHostUrl(typed.baseUrl());
    state->setAppWord(QStringLiteral("brandA"));
    runTask(state->switchService());
    EXPECT_FALSE(root().hosts.apiHostInList());
    // The extra run probes the candidates, then hands the typed host back.
    ASSERT_TRUE(waitUntil([&] { return sim->requestCount(QStringLiteral("/light/link")) == 1 && !onlyDialog().isEmpty(); }, 20s));
    // Its report goes to the candidate it found; then the typed host is back.
    ASSERT_TRUE(waitUntil([&] { return sim->requestCount(QStringLiteral("/api/v2/domain/report")) == 1; }));
    EXPECT_TRUE(waitUntil([&] { return root().hosts.apiHost() == typed.baseUrl(); }));
    EXPECT_EQ(onlyDialog().value("title").toString(), text("brain_change_success_title"));
    EXPECT_TRUE(root().hosts.hostChosen());
    EXPECT_EQ(root().prefs.value(QStringLiteral("host")).toString(), typed.baseUrl());
    // This one heartbeat is the switch's own. The extra run sent its heartbeat to the candidate,
    // which is why the other backend counts one as well.
    EXPECT_EQ(typed.requestCount(QStringLiteral("/light/link")), 1);
    EXPECT_EQ(reload.reloads, 1) << "the service was applied once";
}

// Follows one refused connection from the dialog through the probe rows to the mark drawn in the
// section.
TEST_F(DiagnosticsTest, ATypedHostThatRefusesShowsItsErrorAndARedCross) {
    sim::SimHostFarm farm(1);
    farm.setBehaviour(0, sim::HostBehaviour::Refuse);
    const QString refusing = farm.baseUrl(0);
    const auto state = makeState();
    state->setHostUrl(refusing);
    runTask(state->switchService());
    EXPECT_FALSE(state->busy());
    const QVariantMap dialog = onlyDialog();
    EXPECT_EQ(dialog.value("title").toString(), text("brain_change_failed_title"));
    EXPECT_EQ(dialog.value("messages").toList().value(0).toMap().value("text").toString(), text("error_7400"));
    // Nothing applied: the host in use and its preference stay.
    EXPECT_EQ(root().hosts.apiHost(), sim->baseUrl());
    EXPECT_FALSE(root().prefs.contains(QStringLiteral("host")));
    EXPECT_EQ(reload.reloads, 0);
    // Stays empty if no row names the refusing host, and the status check then fails, as a missing
    // status reads as 0 and not -1.
    QVariantMap row;
    for (const QVariant &r : state->probeRows())
        if (r.toMap().value("host").toString() == refusing) row = r.toMap();
    EXPECT_EQ(row.value("status").toInt(), -1);
    EXPECT_TRUE(row.value("time").toString().endsWith(QStringLiteral("ms")));

    // The section shows the record with a red cross.
    QQmlEngine engine;
    root().bindViewServices(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Vesk/DiagnosticsSection.qml")));
    // Given as an initial property, the state is in place before the section's bindings are first
    // evaluated. The view is declared after the engine and the state, so it is destroyed before
    // them.
    std::unique_ptr<QObject> view(component.createWithInitialProperties({{QStringLiteral("state"), QVariant::fromValue<QObject *>(state.get())}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    // The row's position forms the object name of its mark: row 0 is looked up as
    // diagnosticsProbeResult_0.
    const int index = int(state->probeRows().indexOf(QVariant(row)));
    // Walks the visual tree through childItems(), since findChild() follows QObject parents, which
    // items made by a delegate need not share. It is a std::function so that it can call itself.
    const std::function<QQuickItem *(QQuickItem *, const QString &)> search = [&](QQuickItem *item, const QString &name) -> QQuickItem * {
        if (item->objectName() == name) return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = search(child, name)) return found;
        return nullptr;
    };
    QQuickItem *mark = search(qobject_cast<QQuickItem *>(view.get()), QStringLiteral("diagnosticsProbeResult_%1").arg(index));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->property("color").value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(mark->property("label").toString(), QStringLiteral("Not reached"));
}

// Checks the placeholders first, then a real entry: the pair "ref" and "abc" becomes the row "ref
// ==> abc".
TEST_F(DiagnosticsTest, RowsShowDefaults) {
    const auto state = makeState();
    EXPECT_EQ(state->clipboardRows(), QStringList{QStringLiteral("-- No Data --")});
    EXPECT_EQ(state->infoRows().value(0), QStringLiteral("Core ==> N/A"));
    root().context.setClipboardData({{"ref", "abc"}});
    EXPECT_EQ(state->clipboardRows(), QStringList{QStringLiteral("ref ==> abc")});
    // Without a channel entry, the channel section is left out.
    const QVariantList sections = state->sections();
    ASSERT_EQ(sections.size(), 4);
    EXPECT_EQ(sections.at(0).toMap().value("title").toString(), QStringLiteral("Domain List"));
    EXPECT_EQ(sections.at(0).toMap().value("entries").toList().value(0).toMap().value("text").toString(), sim->baseUrl());
}

} // namespace
} // namespace vesk::test

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

namespace vesk::test {
namespace {

// The two fields must start with the values in use: the simulated host's address and the word
// brandA from SetUp().
TEST_F(DiagnosticsTest, SectionViewBindsToItsState) {
    const auto state = makeState();
    QQmlEngine engine;
    root().bindViewServices(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Vesk/DiagnosticsSection.qml")));
    std::unique_ptr<QObject> view(component.createWithInitialProperties({{QStringLiteral("state"), QVariant::fromValue<QObject *>(state.get())}}));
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

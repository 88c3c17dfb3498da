/*
 * Leads a user without an account from the offer through the guest account request to a
 * connection, a success dialog or a failure dialog. offerGuestMode refreshes the configuration,
 * then shows either the offer, whose guest choice runs startGuestMode, or one of the account
 * prompts. startGuestMode hands one Release closure to the handler of the outcome, which clears
 * the busy state and closes the loading dialog before showing its result. The coroutines can
 * outlive the page, so they work on a copy of the dependencies and test a QPointer before touching
 * the object again.
 */
#include "app/connection/guestmode.h"

#include "app/account/accountcontroller.h"
#include "app/account/accountprompts.h"
#include "app/account/guestdialogs.h"
#include "app/account/guestfailure.h"
#include "app/backend/remoteconfig.h"
#include "app/connection/homestate.h"
#include "app/connection/nodecontroller.h"
#include "app/content/adoverlay.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/preferences.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/dialogservice.h"

#include <QScopeGuard>

namespace vesk {

namespace {

const QString kGuestPref = QStringLiteral("guest");
const QString kGuestEvent = QStringLiteral("guest_mode");
const QString kFreeTier = QStringLiteral("free");

// Only the exact text "on" counts: "ON" or "true" reads as off.
bool switchedOn(const RemoteConfig &config, const QString &key) { return config.value(key) == QLatin1String("on"); }

// The node list for the new guest, then, when nothing is selected and no
// test runs, a quiet test of the first free region.
QCoro::Task<> fetchNodesAndPickFree(QPointer<NodeController> nodes) {
    VESK_AWAIT(nodes->fetchNodeList(true));
    // The controller may be gone once the fetch returns, so the pointer is tested before its state
    // is read.
    if (!nodes || nodes->selectedNode() || nodes->regionTestRunning()) co_return;
    // Without a free tier, value() gives an empty map. The map is a local copy, so it stays valid
    // across the await below.
    const QMap<QString, QList<NodePtr>> free = nodes->enabledTiers().value(kFreeTier);
    const QString region = nodes->firstListedRegion(free);
    if (region.isEmpty()) co_return;
    VESK_AWAIT(nodes->testRegionNodes(kFreeTier, region, free.value(region), true));
}

} // namespace

GuestMode::GuestMode(GuestModeDeps deps, HomeState &home) : m_deps(deps), m_home(home), m_tasks(deps.errors) {}

bool GuestMode::homeShown() const { return m_home.mounted(); }

void GuestMode::setGuestBusy(bool busy) {
    // Signals real changes only, so a release that runs twice emits busyChanged once.
    if (m_guestBusy == busy) return;
    m_guestBusy = busy;
    emit busyChanged();
}

QCoro::Task<> GuestMode::offerGuestMode(bool fromConnect) {
    if (m_guestBusy || m_offering) co_return;
    QPointer<GuestMode> self(this);
    // The struct holds references, so the copy is cheap and stays usable after this object is
    // destroyed during an await.
    const GuestModeDeps deps = m_deps;
    m_offering = true;
    auto offerEnded = qScopeGuard([self] {
        if (self) self->m_offering = false;
    });
    const DialogHandle loading = showLoadingDialog(deps.dialogs);
    {
        // Closed on every path, also when the page went meanwhile.
        auto closeLoading = qScopeGuard([loading] { loading.close(); });
        VESK_AWAIT(deps.config.refresh());
    }
    // Read after the refresh, so that a switch just changed on the server already counts. A
    // preference never written means the trial is unused.
    const bool guestOn = switchedOn(deps.config, QStringLiteral("guest_mode_status"));
    const bool repeatOn = switchedOn(deps.config, QStringLiteral("guest_mode_repeat_status"));
    const bool used = deps.prefs.boolValue(kGuestPref).value_or(false);
    if (!self || !self->homeShown()) co_return;

    // A used trial is offered again only with the repeat switch: used and repeat "on" gives the
    // offer, used and repeat off falls through to the prompts.
    if (guestOn && (!used || repeatOn)) {
        VESK_AWAIT_AS(const QVariant choice, deps.dialogs.show(GuestOfferDialog(deps.l10n)));
        // A result that is not a string is taken as no choice.
        const QString word = choice.typeId() == QMetaType::QString ? choice.toString() : QString();
        if (word == kPromptLogin || word == kPromptCode) {
            VESK_AWAIT(deps.prompts.routeAccountPromptResult(choice, false));
        } else if (word == kPromptGuest && self) {
            // m_guestBusy guards the flow from here. Left set, this flag would block new offers
            // until the failure dialog had been answered.
            self->m_offering = false;
            VESK_AWAIT(self->startGuestMode(fromConnect));
        }
        co_return;
    }
    // The status prompt needs a current account that is not signed in, a press that did not come
    // from the connect button, and the repeat switch off.
    if (repeatOn || fromConnect) {
        VESK_AWAIT(deps.prompts.showAccountRequiredPrompt());
    } else if (deps.account.current() && !deps.account.isSignedIn()) {
        VESK_AWAIT(deps.prompts.showGuestStatusPrompt());
    } else {
        VESK_AWAIT(deps.prompts.showAccountRequiredPrompt());
    }
}

QCoro::Task<> GuestMode::startGuestMode(bool fromConnect) {
    const GuestModeDeps deps = m_deps;
    deps.ads.showAdOverlay(QStringLiteral("guest"));
    // No await lies between this test and setGuestBusy(true), so two presses cannot both pass.
    if (m_guestBusy) co_return;
    QPointer<GuestMode> self(this);
    setGuestBusy(true);
    const DialogHandle loading = showLoadingDialog(deps.dialogs);
    // Handlers call this early and the guard calls it again at the end, so both steps have to bear
    // repetition.
    const Release release = [self, loading] {
        if (self) self->setGuestBusy(false);
        loading.close();
    };
    // Whatever ends this flow, nothing is left busy or loading.
    auto releaseAtEnd = qScopeGuard(release);

    if (!switchedOn(deps.config, QStringLiteral("guest_mode_status"))) {
        // Released first, so that the page is not busy while the user reads the dialog.
        release();
        VESK_AWAIT(deps.dialogs.show(GuestModeOffDialog(deps.l10n, deps.config)));
        co_return;
    }
    VESK_AWAIT_AS(const AccountOutcome outcome, deps.account.requestGuestAccount());
    // An outcome that is neither done nor failed shows nothing; the guard alone tidies up.
    if (outcome.done()) {
        VESK_AWAIT(onGuestModeSuccess(self, deps, fromConnect, release));
    } else if (outcome.failed()) {
        VESK_AWAIT(onGuestModeError(deps, outcome.message(), release));
    }
}

// Static, with parameters by value: they live in the coroutine's frame, so the dialog can be
// answered after the page has gone.
QCoro::Task<> GuestMode::onGuestModeError(GuestModeDeps deps, QString reason, Release release) {
    release();
    const GuestFailure failure = guestFailureFor(reason);
    // A failure without a message key shows the raw reason.
    const QString message = failure.messageKey ? deps.l10n.translate(*failure.messageKey) : reason;
    if (failure.marksGuestUsed) deps.prefs.setValue(kGuestPref, true);
    // Opened rather than awaited at once, so the event is logged while the dialog is still up.
    const DialogHandle failed = deps.dialogs.open(GuestFailedDialog(deps.l10n, message));
    deps.analytics.logEvent(kGuestEvent, {{QStringLiteral("value"), 0}, {QStringLiteral("type"), reason}});
    VESK_AWAIT_AS(const QVariant result, failed.result());
    VESK_AWAIT(deps.prompts.routeAccountPromptResult(result, false));
}

QCoro::Task<> GuestMode::onGuestModeSuccess(QPointer<GuestMode> self, GuestModeDeps deps, bool fromConnect, Release release) {
    // QCoro tasks start eagerly, so the fetch is already under way when the preference is written.
    QCoro::Task<> nodes = fetchNodesAndPickFree(QPointer<NodeController>(&deps.nodes));
    deps.prefs.setValue(kGuestPref, true);
    // A connect needs the node chosen first, so it waits. Otherwise the work goes to the node
    // controller's own scope and does not hold up the success dialog.
    if (fromConnect) {
        co_await std::move(nodes);
    } else {
        deps.nodes.tasks().start(std::move(nodes));
    }
    // The page may have gone meanwhile: the loading dialog closes all the same.
    release();
    if (self && self->homeShown()) {
        if (fromConnect) self->m_tasks.start(self->m_home.toggleConnection());
        else deps.dialogs.open(GuestSuccessDialog(deps.l10n, deps.config));
    }
    deps.analytics.logEvent(kGuestEvent, {{QStringLiteral("value"), 1}});
}

} // namespace vesk

// Host re-check: discovery on demand, the reload after a new host, and the
// host failure dialog.
#include "app/backend/hostrecheck.h"

#include "app/backend/apiclient.h"
#include "app/backend/hostdiscovery.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/foundation/ownedpause.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/materialicons.h"
#include "app/ui/navigator.h"
#include "app/ui/privacypolicydialog.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

namespace vesk {

namespace {

const QString kDefaultApp = QStringLiteral("vesk");

// A missing error or "raw" entry yields an invalid variant, which fails the type id comparison.
// That comparison comes first so that value<ApiTransportError>() only runs on a variant that
// really holds one.
bool isClientError(const QVariantMap &record) {
    const QVariant raw = record.value(QStringLiteral("error")).toMap().value(QStringLiteral("raw"));
    return raw.typeId() == qMetaTypeId<ApiTransportError>() && raw.value<ApiTransportError>().type == QLatin1String("ClientException");
}

} // namespace

// One re-check: its options, loading dialog and what became of it.
struct HostRecheck::Run {
    RecheckOptions options;
    std::optional<DialogHandle> loading;

    QString word() const { return options.serviceReset ? QStringLiteral("brain_reset") : QStringLiteral("host_get"); }
    // May be called again after the dialog has gone: the handle is dropped on the first call, so
    // the second does nothing. Silent runs have no handle at all. The failure path relies on this
    // when an error comes after the dialog was already closed.
    void closeLoading() {
        if (loading) loading->close();
        loading.reset();
    }
};

HostRecheck::HostRecheck(HostRecheckDeps deps, QObject *parent) : QObject(parent), m_deps(deps), m_tasks(deps.errors) {}

// The two conditions are independent. A host that is set but neither settled nor in the list gives
// both buttons, and a settled host from the list gives none. The kind strings must match those
// compared in runFrameAction().
QVariantList HostRecheck::pageFrameActions() const {
    const HostState &hosts = m_deps.hosts;
    QVariantList out;
    if (!hosts.hostChosen() && !hosts.apiHost().isEmpty())
        out << QVariantMap{{QStringLiteral("kind"), QStringLiteral("recheck")}, {QStringLiteral("codePoint"), int(MaterialIcon::RecheckHosts)}};
    if (!hosts.apiHostInList())
        out << QVariantMap{{QStringLiteral("kind"), QStringLiteral("serviceReset")},
                           {QStringLiteral("codePoint"), int(MaterialIcon::ServiceReset)}};
    return out;
}

// Both buttons start a visible re-check, with loading and result dialogs. An unknown kind is
// ignored.
void HostRecheck::runFrameAction(const QString &kind) {
    if (kind == QLatin1String("recheck")) startRecheck(RecheckOptions{.silent = false, .serviceReset = false});
    else if (kind == QLatin1String("serviceReset")) startRecheck(RecheckOptions{.silent = false, .serviceReset = true});
}

void HostRecheck::startRecheck(RecheckOptions options) { m_tasks.start(recheckHosts(options)); }

// Second half of a re-check, entered with the running flag still set. The normal end and the
// handler both clear it, so no other re-check gets in during the reload, the pauses or the consent
// dialog. The run is shared by value because recheckHosts() has returned by then, and the options
// and dialog handle must outlive it.
QCoro::Task<> HostRecheck::reloadAfterHostChange(std::shared_ptr<Run> run) {
    HostState &hs = m_deps.hosts;
    Preferences &prefs = m_deps.prefs;
    Navigator &navigator = m_deps.navigator;
    const bool silent = run->options.silent;
    try {
        prefs.remove(QStringLiteral("host"));
        bool wordChanged = false;
        // The context switches to the default word here, so the change is remembered for the store
        // and preference step further down. Stopping the tunnel is started but not awaited: the
        // reload goes on meanwhile.
        if (run->options.serviceReset) {
            if (m_deps.context.app() != kDefaultApp) {
                m_deps.context.setApp(kDefaultApp);
                wordChanged = true;
            }
            m_tasks.start(m_deps.tunnel.stopTunnel());
        }
        // refresh() returns at once when the configuration counts as fresh, so the fetch state is
        // cleared before it. A failed refresh comes back as a text, not an exception, and does not
        // end the reload.
        m_deps.api.clearFetchState();
        VESK_AWAIT(m_deps.config.refresh());
        if (wordChanged) {
            m_deps.secure.openFor(m_deps.context.app());
            prefs.remove(QStringLiteral("app"));
        }
        VESK_AWAIT(m_deps.reload.reloadForNewHost());

        if (navigator.mounted() && run->options.serviceReset) {
            VESK_AWAIT(navigator.openRoute(QStringLiteral("home")));
        }
        // Through its own handle in either mode: routing home does not close a dialog.
        if (!silent) run->closeLoading();

        // Read before the pauses, and a missing value counts as not agreed. A silent run with
        // consent skips this block; a silent run without it still asks for consent but shows no
        // success dialog.
        const bool agreed = prefs.value(QStringLiteral("privacyPolicyAgreed"), false).toBool();
        if (!silent || !agreed) {
            // The result comes a moment after the loading dialog has gone,
            // so the two are not seen as one flicker.
            co_await pauseFor(*this, kResultPause, Qt::PreciseTimer);
            // With the default values the result waits up to 500 + 29500 ms, 30 seconds in all.
            // The wait is bounded, so mounted() is asked again before a dialog opens.
            VESK_AWAIT(navigator.whenMounted(mountWait));
            if (!silent && navigator.mounted()) m_deps.dialogs.open(buildOperationSucceededDialog(m_deps.l10n, run->word()));
            if (!agreed) {
                co_await pauseFor(*this, privacyDelay);
                if (navigator.mounted()) {
                    VESK_AWAIT_AS(const QVariant consent,
                                  m_deps.dialogs.show(buildPrivacyPolicyDialog(m_deps.l10n, m_deps.config)));
                    // Only a boolean true is stored. Any other way of closing the dialog leaves
                    // the preference as it was, so the next reload asks again.
                    if (consent.typeId() == QMetaType::Bool && consent.toBool())
                        prefs.setValue(QStringLiteral("privacyPolicyAgreed"), true);
                }
            }
        }
        hs.setDiscoveryRunning(false);
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Reload after host change failed: ") + QString::fromUtf8(e.what()));
        hs.setDiscoveryRunning(false);
        if (!silent) {
            run->closeLoading();
            // A plain re-check that still has a settled host reports its failed reload only in the
            // log. A service reset reports it in a dialog either way.
            if (navigator.mounted() && (run->options.serviceReset || !hs.hostChosen()))
                m_deps.dialogs.open(buildOperationFailedDialog(m_deps.l10n, run->word()));
        }
    }
}

// Nothing suspends between the check of the running flag and setting it, so two callers on the
// same thread cannot both get through.
QCoro::Task<> HostRecheck::recheckHosts(RecheckOptions options) {
    HostState &hs = m_deps.hosts;
    if (hs.discoveryRunning()) co_return;
    // Its dialogs and reload need a window: a headless run re-checks nothing.
    if (!m_deps.navigator.mounted()) co_return;
    hs.setDiscoveryRunning(true);
    auto run = std::make_shared<Run>();
    run->options = options;
    if (!options.silent) run->loading = showLoadingDialog(m_deps.dialogs);
    // No host counts as settled while discovery runs. Among other things this lets a failed
    // configuration request fall back to the stored configuration.
    hs.setHostChosen(false);

    // Declared outside the try so that the code below also runs after an exception, on a default
    // outcome.
    DiscoveryOutcome outcome;
    try {
        VESK_AWAIT_AS(outcome, m_deps.discovery.discoverHosts(DiscoverOptions{}));
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Host re-check failed: ") + QString::fromUtf8(e.what()));
    }
    if (outcome.chosen()) {
        // The reload ends the re-check and closes its dialog.
        m_tasks.start(reloadAfterHostChange(run));
        co_return;
    }
    // Cleared before the failure dialog starts, because that dialog may start a new re-check,
    // which would otherwise return at the guard.
    hs.setDiscoveryRunning(false);
    run->closeLoading();
    // A run can also end undecided (a host settled by an overlapping run):
    // then there is nothing to tell.
    if (outcome.failed() && !run->options.silent) m_tasks.start(showHostFailureDialog(outcome.failures));
}

// Collects one message per failure, in order, and a single client error among them is enough to
// turn the dialog into a repair offer.
QCoro::Task<> HostRecheck::showHostFailureDialog(QList<QVariantMap> failures) {
    if (failures.isEmpty()) co_return;
    const LocalisationController &l10n = m_deps.l10n;
    bool clientError = false;
    AppDialog d;
    for (const QVariantMap &record : failures) {
        const QVariant message = record.value(QStringLiteral("error")).toMap().value(QStringLiteral("message"));
        // A failure without a text still adds an empty entry, so three failures give three
        // messages.
        d.messages << (message.typeId() == QMetaType::QString ? message.toString() : QString());
        clientError = clientError || isClientError(record);
    }
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    d.title = l10n.translate(QStringLiteral("host_get_failed_title"));
    d.titleColor = QColor::fromRgba(kErrorRed);
    if (clientError) {
        d.showCloseIcon = true;
        d.dismissText = l10n.translate(QStringLiteral("repair_network"));
    } else {
        d.dismissText = l10n.translateFirst({QStringLiteral("retry_hosts_check"), QStringLiteral("popup_dismiss")});
    }
    VESK_AWAIT_AS(const QVariant result, m_deps.dialogs.show(d));
    // Repair needs a boolean true as the answer, a client error among the failures and a window
    // that is still there after the dialog closed.
    if (result.typeId() != QMetaType::Bool || !result.toBool() || !clientError || !m_deps.navigator.mounted()) co_return;
    VESK_AWAIT(m_deps.repair.repairNetwork());
    // Not silent, so if the repair did not help, the new failures open this dialog again.
    startRecheck();
}

} // namespace vesk

/*
 * Shows the device entries of an account and gives up the place of a chosen one. Opened by the
 * user, the page syncs with the account controller at construction and on its changes: a sign-in
 * leads to one status poll that fills the entries, a signed-out account to a prompt. Opened by a
 * login, it takes its entries from the arguments, polls nothing, and hands the chosen id back to
 * that login page. The slow work runs in coroutines that test a QPointer to the page after
 * waiting, before they touch its members.
 */
#include "app/account/devicelistpage.h"

#include "app/account/accountcontroller.h"
#include "app/account/accounterrors.h"
#include "app/account/accountprompts.h"
#include "app/account/loginpage.h"
#include "app/account/loginrules.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/navigator.h"

#include <QTimer>

namespace vesk {

namespace {

const QString kLoading = QStringLiteral("loading");

// An entry without an id yields an empty string, so such entries compare equal to one another.
QString entryId(const QVariantMap &entry) { return jsonTextForm(entry.value(QStringLiteral("id"))).value_or(QString()); }

} // namespace

DeviceListPageState::DeviceListPageState(DeviceListDeps deps, QVariantMap args, QObject *parent)
    : QObject(parent), m_deps(deps), m_tasks(deps.errors) {
    // The mode follows from the presence of the key, not from the pointer: if the login page is
    // destroyed later, m_login turns null while the page stays in max-reached mode.
    m_login = qobject_cast<LoginPageState *>(args.value(QStringLiteral("login")).value<QObject *>());
    m_maxReached = args.contains(QStringLiteral("login"));
    m_entries = args.value(QStringLiteral("tokens")).toList();
    connect(&m_deps.account, &AccountController::changed, this, [this] {
        emit changed();
        syncDeviceList();
    });
    // The progress bar follows the holder's operations, and a fetch put off
    // while one ran goes out once it ends.
    connect(&m_deps.account, &AccountController::busyChanged, this, [this] {
        emit changed();
        syncDeviceList();
    });
    // Runs after the mode and the entries are set, since it reads the mode. m_wasSignedIn starts
    // false, so an account already signed in counts as a fresh sign-in here and gets its first
    // fetch.
    syncDeviceList();
}

bool DeviceListPageState::busy() const { return m_loading || m_deps.account.busy(); }

// Keeps the order of m_entries and skips none, so a row's index is the index unbind() takes.
QVariantList DeviceListPageState::rows() const {
    const LocalisationController &l10n = m_deps.l10n;
    QVariantList out;
    for (const QVariant &v : m_entries) {
        const QVariantMap e = v.toMap();
        const std::optional<QString> name = jsonTextForm(e.value(QStringLiteral("device_name")));
        const std::optional<QString> platform = jsonTextForm(e.value(QStringLiteral("platform")));
        const DeviceLastUsed last = deviceLastUsed(e.value(QStringLiteral("last_used")));
        QString system;
        // A platform "android" with version "14" gives the translated platform name, a space and
        // "14"; without a platform the text stays empty, even if a version is there.
        if (platform) system = l10n.translate(*platform) + QLatin1Char(' ') + jsonTextForm(e.value(QStringLiteral("device_os_version"))).value_or(QString());
        out << QVariantMap{{QStringLiteral("name"), name ? *name : l10n.translate(QStringLiteral("unknown_device"))},
                           {QStringLiteral("model"), jsonTextForm(e.value(QStringLiteral("device_model"))).value_or(QString())},
                           {QStringLiteral("system"), system},
                           {QStringLiteral("lastUsed"), l10n.translate(last.key, {{QStringLiteral("last_used"), last.lastUsed}})},
                           {QStringLiteral("current"), jsonTextForm(e.value(QStringLiteral("device"))) == m_deps.context.deviceId()},
                           {kLoading, e.value(kLoading).toBool()}};
    }
    return out;
}

void DeviceListPageState::syncDeviceList() {
    if (maxReached()) return;
    AccountController &account = m_deps.account;
    const bool signedIn = account.isSignedIn();
    // The flag outlives the moment of sign-in. If that comes while the account is busy, this call
    // returns below; the next one sees no new sign-in but still finds the flag set and fetches.
    m_refreshPending = m_refreshPending || (!m_wasSignedIn && signedIn);
    m_wasSignedIn = signedIn;
    if (signedIn) {
        // A pending fetch waits for the holder to be free; its next change says so.
        if (!m_refreshPending || account.busy() || m_loading) return;
        // Both flags change before the signal and the task, so a nested call to this method
        // returns at the check above instead of starting a second poll.
        m_loading = true;
        m_refreshPending = false;
        emit changed();
        m_tasks.start(fetchEntries());
        return;
    }
    // One prompt stands in for the page, however often the account changes meanwhile.
    if (m_prompting) return;
    m_prompting = true;
    // The zero timer lets the constructor or signal handler return to the event loop first; with
    // the page as its context, it does not fire once the page is destroyed.
    QTimer::singleShot(0, this, [this] { m_tasks.start(promptForAccount()); });
}

QCoro::Task<> DeviceListPageState::promptForAccount() {
    QPointer<DeviceListPageState> self(this);
    VESK_AWAIT(m_deps.prompts.showAccountRequiredPrompt(AccountPromptOptions::inPlaceOfPage()));
    if (self) m_prompting = false;
}

QCoro::Task<> DeviceListPageState::fetchEntries() {
    QPointer<DeviceListPageState> self(this);
    StatusPollOptions poll;
    poll.withDevices = true;
    VESK_AWAIT_AS(const AccountOutcome outcome, m_deps.account.refreshUserStatus(poll));
    if (!self) co_return;
    m_loading = false;
    // An outcome that is not done leaves the earlier entries in place; a failed one then shows its
    // error and closes the page.
    if (outcome.done()) m_entries = outcome.value->tokens;
    emit changed();
    if (outcome.failed()) {
        VESK_AWAIT(showUnbindError(outcome.error, true));
    }
}

void DeviceListPageState::setEntryLoading(const QString &tid, bool loading) {
    for (QVariant &v : m_entries) {
        QVariantMap e = v.toMap();
        if (entryId(e) != tid) continue;
        e.insert(kLoading, loading);
        v = e;
    }
    emit changed();
}

void DeviceListPageState::unbind(int row) {
    if (row < 0 || row >= m_entries.size()) return;
    const QVariantMap entry = m_entries.at(row).toMap();
    const QString tid = entryId(entry);
    setEntryLoading(tid, true);
    // Without max-reached mode the server is asked to unbind the entry; with it, the id travels
    // along with the login's own sign-in request.
    if (maxReached()) {
        m_tasks.start(signInInPlaceOf(tid));
    } else {
        m_tasks.start(unbindEntry(tid));
    }
    m_deps.analytics.logEvent(QStringLiteral("device_unbind"),
                              {{QStringLiteral("type"), maxReached() ? QStringLiteral("max reached") : QStringLiteral("user action")}});
}

// The id is taken by value so that it lives in the coroutine's frame while the sign-in is awaited.
// On success the row stays loading, because the login page then closes the pages down to where it
// was opened.
QCoro::Task<> DeviceListPageState::signInInPlaceOf(QString tid) {
    QPointer<DeviceListPageState> self(this);
    if (!m_login) {
        setEntryLoading(tid, false);
        co_return;
    }
    VESK_AWAIT_AS(const bool signedIn, m_login->signInFromForm(tid));
    // A refused sign-in gives the row its button back.
    if (!signedIn && self) setEntryLoading(tid, false);
}

QCoro::Task<> DeviceListPageState::unbindEntry(QString tid) {
    QPointer<DeviceListPageState> self(this);
    VESK_AWAIT_AS(const AccountOutcome outcome, m_deps.account.unbindDevice(tid));
    if (!self) co_return;
    // Stepping the index back after a removal keeps neighbours from being skipped: with ids a, b,
    // b, c, removing b at 1 leaves the second b at 1, which is tested next.
    if (outcome.done()) {
        // The removal is local: the entries of the returned user are not taken.
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            if (entryId(m_entries.at(i).toMap()) == tid) m_entries.removeAt(i--);
        emit changed();
        co_return;
    }
    setEntryLoading(tid, false);
    if (outcome.kind != AccountOutcome::Kind::SessionEnded) {
        VESK_AWAIT(showUnbindError(outcome.error, false));
    }
}

// With popAfter the error's own message is shown and the page closes after the dialog; otherwise a
// fixed title is shown and the list stays. The pop needs the page to be alive still, or it would
// close some other page.
QCoro::Task<> DeviceListPageState::showUnbindError(std::exception_ptr error, bool popAfter) {
    QPointer<DeviceListPageState> self(this);
    AppDialog d;
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    if (popAfter) d.message = errorMessageOf(error).value_or(QString());
    else d.title = m_deps.l10n.translate(QStringLiteral("unbind_error_title"));
    Navigator &nav = m_deps.navigator;
    VESK_AWAIT(m_deps.dialogs.show(d));
    if (popAfter && self) nav.pop();
}

} // namespace vesk

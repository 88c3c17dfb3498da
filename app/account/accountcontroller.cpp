/*
 * Holds the account state and moves it between the backend, the secure store and the listeners.
 * Sign-in, sign-up and password reset take busy, start their request and pass it to
 * signInThenPoll, which ends in pollStatus; there the user is applied, saved and announced.
 * Failures are kept as an exception_ptr and handled after the catch block, since co_await is not
 * allowed inside a handler; a message that ends the session leads from handleAccountError through
 * endSessionByServer to signOut. The controller may be destroyed during an await, so a coroutine
 * that uses members afterwards holds a QPointer to it and tests that first.
 */
#include "app/account/accountcontroller.h"

#include "app/account/accounterrors.h"
#include "app/account/formatbytes.h"
#include "app/account/signinrequests.h"
#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/currentuser.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"
#include "app/foundation/signalwait.h"
#include "app/tunnel/tunnelcore.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/dialogservice.h"
#include "app/ui/navigator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cmath>
#include <limits>

namespace vesk {

namespace {

// Wall-clock time, so a change of the system clock shifts both the plan time left and the poll
// interval check. The cast is spelled out because chrono does not drop finer ticks implicitly.
Instant systemNow() { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); }

} // namespace

// The dependencies are held as references, so the services behind them must outlive the
// controller.
AccountController::AccountController(AccountDeps deps, QObject *parent)
    : QObject(parent), m_deps(deps), m_clock(&systemNow), m_tasks(deps.errors) {
    // From the event loop: the holder's neighbours are all in place by then.
    QTimer::singleShot(0, this, [this] {
        // The pointer is passed as an argument because a coroutine copies its parameters into its
        // frame, while a capture would die with the temporary lambda at the first suspension.
        m_tasks.start([](QPointer<AccountController> self) -> QCoro::Task<> {
            if (!self) co_return;
            VESK_AWAIT(self->loadCachedUserStatus());
        }(this));
    });
}

// The field changes before the signal goes out, so a listener that reads busy() already sees the
// new value. Setting the same value again is silent.
void AccountController::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    // A page that waits for the holder to be free re-checks on this.
    emit busyChanged();
}

// Hands out a reference, not a copy: take what is still needed before calling setCurrentUser, as
// signOut does with the token.
const std::optional<User> &AccountController::current() const { return m_deps.user.user(); }

QCoro::Task<std::optional<User>> AccountController::ready() {
    if (!m_ready) co_await untilSignal(this, &AccountController::readyChanged);
    // A copy: the task's promise moves from what it is handed.
    std::optional<User> copy = current();
    co_return copy;
}

// Works from the secure store alone and never asks the backend. It can be called again, but
// readyChanged is emitted only the first time.
QCoro::Task<std::optional<User>> AccountController::loadCachedUserStatus() {
    QPointer<AccountController> self(this);
    try {
        VESK_AWAIT_AS(const auto text, m_deps.secure.read(QStringLiteral("user")));
        if (!self) co_return std::nullopt;
        if (text) {
            const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
            if (doc.isObject()) {
                User user = parseStoredUser(doc.object().toVariantMap());
                // signOut stores an administrator without the data entry. A stored user whose data
                // is empty is not made current; only the roles are kept, for retainedRoles().
                if (user.data.isEmpty()) {
                    m_retainedRoles = user.roles;
                } else {
                    setCurrentUser(user);
                    emit changed();
                }
            }
        }
    } catch (const std::exception &e) {
        // An unreadable stored user leaves nobody signed in.
        logMessage(QStringLiteral("Stored user unreadable: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return std::nullopt;
    // Reached also when nothing was stored, the text was no JSON object or the read threw. Without
    // that, a coroutine waiting in ready() would never go on.
    if (!m_ready) {
        m_ready = true;
        emit readyChanged();
    }
    // A copy: the task's promise moves from what it is handed.
    std::optional<User> copy = current();
    co_return copy;
}

// Compares the account before and after the change to decide what to report, so the old uid and
// type must be read before the set. It neither saves the user nor emits changed; callers do both,
// and signOut relies on the clearing being immediate.
void AccountController::setCurrentUser(std::optional<User> user) {
    const std::optional<QString> oldUid = current() ? current()->uid : std::nullopt;
    const QString oldType = userType();
    m_deps.user.set(std::move(user));
    const QString newType = userType();
    const std::optional<QString> newUid = current() ? current()->uid : std::nullopt;
    AnalyticsService &a = m_deps.analytics;
    // The second test covers the first call: with no user before and after, the ids are equal, yet
    // the property still has to be set once.
    if (oldUid != newUid || !a.hasUserProperty(QStringLiteral("uid")))
        a.setAnalyticsUserId(newUid ? QVariant(*newUid) : QVariant());
    if (oldType != newType || !a.hasUserProperty(QStringLiteral("user_type"))) {
        m_deps.api.markFetched(QStringLiteral("node_list"), FetchMarkOptions{true, std::nullopt, {}});
        onAudienceChanged(newType);
    }
    // m_nodeAutoSelectDone starts out true, so this stays quiet until someone sets it to false.
    // From then on the signal repeats with each applied user that has plan time left, until a
    // listener marks the pick done.
    if (!m_nodeAutoSelectDone && planTimeLeft() >= std::chrono::seconds(1) && m_deps.navigator.mounted())
        emit nodeReselectionDue();
}

void AccountController::onAudienceChanged(const QString &type) {
    emit audienceChanged(type);
    m_deps.analytics.setUserProperty(QStringLiteral("user_type"), type);
}

// Takes the user by value so that the coroutine owns its copy while the write is pending, even if
// the current user changes meanwhile.
QCoro::Task<> AccountController::saveCurrentUser(User user) {
    VESK_AWAIT(m_deps.secure.write(QStringLiteral("user"), userToJson(user)));
}

// The vesk:: prefix is needed: inside the class the member of the same name hides the free
// function.
bool AccountController::isSignedIn() const { return current() && vesk::isSignedIn(*current()); }

// Looks at the current user only; roles retained from a signed-out administrator do not count.
bool AccountController::isAdmin() const { return current() && current()->roles.contains(QStringLiteral("admin")); }

// The order of the tests decides. A user who is not signed in is Guest or Anonymous whatever the
// flags say, and New wins over a running plan. A plan needs a type other than "free" and at least
// a second left: type "pro" with 500 ms to go is already Free or FreePurchased.
UserKind::Value AccountController::userKind() const {
    if (!isSignedIn()) return current() ? UserKind::Guest : UserKind::Anonymous;
    if (isNewUser()) return UserKind::New;
    const QString &type = current()->type;
    const bool free = planRanOut(current()->data) || planTimeLeft() < std::chrono::seconds(1) || type.isEmpty() ||
                      type == QLatin1String("free");
    if (!free) return UserKind::Plan;
    return userNeverPurchased() ? UserKind::Free : UserKind::FreePurchased;
}

QString AccountController::userType() const {
    switch (userKind()) {
    case UserKind::Anonymous: return QStringLiteral("anonymous");
    case UserKind::Guest: return QStringLiteral("guest");
    case UserKind::New: return QStringLiteral("new");
    case UserKind::Free: return QStringLiteral("free");
    case UserKind::FreePurchased: return QStringLiteral("free_purchased");
    // Safe to dereference: userKind gives Plan only for a signed-in current user, whose type is
    // then neither empty nor "free".
    case UserKind::Plan: return current()->type;
    }
    return QStringLiteral("anonymous");
}

// Never negative, and anything under a second counts as over: 999 ms gives 0, 1000 ms gives 1000.
// A user without an end time is measured from now to now and so has no time left.
std::chrono::milliseconds AccountController::planTimeLeft() const {
    using namespace std::chrono;
    if (!current()) return milliseconds(0);
    const Instant now = m_clock();
    const Instant end = current()->endTime.value_or(now);
    const auto left = duration_cast<milliseconds>(end - now);
    if (left < seconds(1)) return milliseconds(0);
    return left;
}

// An empty result means unlimited, which is why a missing user must give 0 instead. Fractions
// round to the nearest byte: 0.4 gives 0, 1.5 gives 2.
std::optional<qint64> AccountController::bytesLeft() const {
    if (!current()) return 0;
    if (!current()->flow) return std::nullopt;
    const double flow = *current()->flow;
    // The backend's count is a decimal text: a fraction rounds, and a count
    // beyond what 64 bits hold is still data left, not none.
    if (std::isnan(flow) || flow <= 0) return 0;
    // This is 2^63, one more than the largest qint64. That largest value has no exact double, so
    // the limit is tested with >= against the power of two; llround has no defined result from
    // here on.
    if (flow >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
    return std::llround(flow);
}

bool AccountController::hasDataLeft() const {
    const std::optional<qint64> bytes = bytesLeft();
    return !bytes || *bytes > 0;
}

// Formats the unrounded count and falls back to the rounded one, then to "0 B", when formatBytes
// gives nothing. The flow can be dereferenced in the last line because a missing user has already
// left with 0 and a missing flow with "∞".
QString AccountController::formatDataLeft() const {
    const std::optional<qint64> bytes = bytesLeft();
    if (!bytes) return QStringLiteral("∞");
    const QString none = QStringLiteral("0 B");
    if (*bytes == 0) return none;
    return formatBytes(*current()->flow).value_or(formatBytes(double(*bytes)).value_or(none));
}

// Read from the preferences once and then kept in memory, so a later change of the stored key
// elsewhere is not noticed. A key that was never stored reads as false.
bool AccountController::isNewUser() const {
    if (!m_isNewUser) m_isNewUser = m_deps.prefs.value(QStringLiteral("isNewUser")).toBool();
    return *m_isNewUser;
}

bool AccountController::userNeverPurchased() const {
    if (!m_neverPurchased) m_neverPurchased = m_deps.prefs.value(QStringLiteral("userNeverPurchased")).toBool();
    return *m_neverPurchased;
}

void AccountController::setFlag(bool &, std::optional<bool> &loaded, const char *pref, bool value) {
    // Has to be read before the assignment, since userType() itself looks at the flags.
    const QString before = userType();
    loaded = value;
    const QString after = userType();
    if (before == after) return;
    onAudienceChanged(after);
    // False is kept as an absent key, which the getters read back as false.
    if (value) m_deps.prefs.setValue(QLatin1String(pref), true);
    else m_deps.prefs.remove(QLatin1String(pref));
}

void AccountController::setNewUserFlag(bool value) {
    bool unused = false;
    isNewUser();
    setFlag(unused, m_isNewUser, "isNewUser", value);
}

void AccountController::setNeverPurchasedFlag(bool value) {
    bool unused = false;
    userNeverPurchased();
    setFlag(unused, m_neverPurchased, "userNeverPurchased", value);
}

QCoro::Task<AccountOutcome> AccountController::refreshUserStatus(StatusPollOptions options) {
    // Busy belongs to the operation that set it: a poll on its own leaves a
    // running sign-in, sign-up or unbind guarded.
    return pollStatus(std::move(options), false);
}

// Fetches, then applies, saves and announces the user. The user becomes current before the save,
// so a failed write ends in the failure path with the new user already in place.
QCoro::Task<AccountOutcome> AccountController::pollStatus(StatusPollOptions options, bool releaseBusy) {
    QPointer<AccountController> self(this);
    const Instant started = m_clock();
    // Measured from the start of the last successful poll, so a failed one does not hold back the
    // next. With an interval of 60 s and a poll started at 12:00:00, one at 12:00:59 is skipped
    // and one at 12:01:00 runs. This exit does not clear busy, so a caller that passes releaseBusy
    // must leave minInterval unset.
    if (options.minInterval && m_lastStatusRefresh && *m_lastStatusRefresh + *options.minInterval > started) co_return AccountOutcome{};
    // A poll of the signed-in account that ends after that account was signed
    // out or deleted brings nothing back: neither the user nor, through its
    // refusal, a second sign-out.
    QString token;
    // A token given in the options is never stale: during a sign-in no current user carries it
    // yet. The lambda reads members through this, so self must be checked before it is called.
    const auto staleFor = [this, &options](const QString &polled) {
        return !options.token && (!current() || current()->token != polled);
    };
    std::exception_ptr failure;
    try {
        token = options.token ? *options.token : (current() ? current()->token : QString());
        VESK_AWAIT_AS(User user, fetchUserStatus(token, options.withDevices, options.node, options.withUsage));
        if (!self) co_return AccountOutcome::doneWith(user);
        if (staleFor(token)) {
            if (releaseBusy) setBusy(false);
            co_return AccountOutcome{};
        }
        // The flags go in before the user, so that setCurrentUser already works out the type as
        // "new" and does not announce another one first.
        if (options.markNew) {
            setNewUserFlag(true);
            setNeverPurchasedFlag(true);
        }
        setCurrentUser(user);
        VESK_AWAIT(saveCurrentUser(user));
        if (!self) co_return AccountOutcome::doneWith(user);
        m_lastStatusRefresh = started;
        // Started in the task scope and not awaited: the poll's outcome does not wait for the
        // tunnel to go down.
        if (planRanOut(user.data)) m_tasks.start(m_deps.tunnel.stopTunnel());
        // Busy is cleared before changed goes out, so a listener that starts another account
        // operation in response is not refused.
        if (releaseBusy) setBusy(false);
        emit changed();
        co_return AccountOutcome::doneWith(user);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self) co_return AccountOutcome{AccountOutcome::Kind::Failed, std::nullopt, failure};
    if (releaseBusy) setBusy(false);
    // With nobody signed in the polled token is empty and staleFor would be true. The emptiness
    // test lets such a failure through to the handler instead of reporting it as skipped.
    if (!token.isEmpty() && staleFor(token)) co_return AccountOutcome{};
    VESK_AWAIT_AS(const HandledFailure handled, handleAccountError(failure, true, options.useMessage));
    co_return AccountOutcome::handled(handled);
}

// Checks the reply and returns the parsed user or throws; the current user is not touched, so a
// caller that wants the answer applied uses refreshUserStatus.
QCoro::Task<User> AccountController::fetchUserStatus(QString token, bool withDevices, std::optional<QString> node,
                                                     bool withUsage) {
    GetOptions get;
    get.rawBody = true;
    get.query = {{QStringLiteral("token"), token}};
    if (withDevices) get.query.emplace_back(QStringLiteral("devices"), QStringLiteral("1"));
    if (withUsage) get.query.emplace_back(QStringLiteral("used"), QStringLiteral("1"));
    if (node) get.query.emplace_back(QStringLiteral("node"), *node);
    VESK_AWAIT_AS(QVariantMap reply, m_deps.api.sendGetRequest(QStringLiteral("/light/dispatch/v2?cmd=status"), get));
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    // Only the backend's own answer, a one-line JSON object, may deny the
    // token: a proxy or portal page, an HTML error body or a JSON list comes
    // back as {"data": text} and is a failed poll that keeps the user.
    if (!isBackendObject(reply)) throw MessageError(m_deps.l10n.translate(QStringLiteral("error_503")));
    const QVariant user = reply.value(QStringLiteral("user"));
    const std::optional<QString> uid =
        user.typeId() == QMetaType::QVariantMap ? jsonTextForm(user.toMap().value(QStringLiteral("uid"))) : std::nullopt;
    // The backend names the account 0 when it no longer knows the token,
    // whatever status and reason it gives with it: applied, such an answer
    // would leave a signed-out user that still carries its token.
    if (uid && *uid == QLatin1String("0")) throw MessageError(QStringLiteral("invalid token"));
    if (reply.value(QStringLiteral("status")).toString() != QLatin1String("ok")) {
        if (!uid || uid->isEmpty()) {
            // A failure page ("service unavailable") has no user either; only
            // an answer that names no other cause denies the token.
            const std::optional<QString> reason = jsonTextForm(reply.value(QStringLiteral("reason")));
            // The reason is passed on only if it is present, is not about an ended plan and does
            // not end the session by itself. Otherwise the reply falls through to "invalid token".
            if (reason && !reason->isEmpty() && !planRanOut(reply) && !endsSession(*reason)) throw MessageError(reason);
            throw MessageError(QStringLiteral("invalid token"));
        }
        // A named account whose plan ran out is not a failure: the reply goes on to be parsed, so
        // the user is updated although the status is not "ok".
        if (!planRanOut(reply)) throw MessageError(jsonTextForm(reply.value(QStringLiteral("reason"))));
    }
    const QVariant tokenValue = reply.value(QStringLiteral("token"));
    if (tokenValue.typeId() != QMetaType::QVariantMap) throw MessageError();
    QVariantMap tokenMap = tokenValue.toMap();
    // A reply may leave out the token text. The token that was asked with is put back, or the
    // applied user would have none for the next poll.
    if (jsonTextForm(tokenMap.value(QStringLiteral("token"))).value_or(QString()).isEmpty()) {
        tokenMap.insert(QStringLiteral("token"), token);
        reply.insert(QStringLiteral("token"), tokenMap);
    }
    co_return parseUserStatus(reply);
}

// Returns an empty HandledFailure when the session was ended, and otherwise the error for the
// caller to show. An error without a message is replaced by one with a translated text, so the
// caller has something readable.
QCoro::Task<HandledFailure> AccountController::handleAccountError(std::exception_ptr error, bool notify, bool useMessage) {
    QPointer<AccountController> self(this);
    std::optional<QString> readable = errorMessageOf(error);
    if (!readable) {
        readable = m_deps.l10n.translate(QStringLiteral("unexpected_error"));
        error = std::make_exception_ptr(MessageError(readable));
    }
    const QString message = useMessage ? *readable : QString();
    // Requires a signed-in user, so a session-ending message that arrives after sign-out is
    // treated as an ordinary failure and opens no dialog.
    if (endsSession(message) && isSignedIn()) {
        VESK_AWAIT(endSessionByServer());
        co_return HandledFailure{};
    }
    if (self && notify) emit changed();
    co_return HandledFailure{error};
}

// The account stays current while the dialog is awaited and is forgotten afterwards. signOut gets
// keepDevice because the server has already ended this session and need not be asked to.
QCoro::Task<> AccountController::endSessionByServer() {
    QPointer<AccountController> self(this);
    if (!m_deps.navigator.mounted() || !isSignedIn()) co_return;
    VESK_AWAIT(m_deps.dialogs.show(DeviceLoggedOutDialog(m_deps.l10n)));
    if (self) {
        VESK_AWAIT(signOut(true));
    }
}

QCoro::Task<bool> AccountController::endSessionOnError(QString message) {
    if (!endsSession(message)) co_return false;
    // Without a window the message still counts as taken, but the account is left as it is.
    if (!m_deps.navigator.mounted()) co_return true;
    if (!isSignedIn()) co_return false;
    VESK_AWAIT(endSessionByServer());
    co_return true;
}

// Forgets the account locally first and deals with the store, the tunnel and the server
// afterwards. A failure in that clean-up is logged and does not bring the user back.
QCoro::Task<> AccountController::signOut(bool keepDevice) {
    QPointer<AccountController> self(this);
    // Without a host the account is still forgotten here; only the server's
    // side of it cannot be asked for.
    const bool hostChosen = m_deps.hosts.hostChosen();
    // The token id, the token and the administrator's record are copied now because the next steps
    // clear the user they come from.
    const QString tid = current() ? current()->tokenId() : QString();
    const QString token = current() ? current()->token : QString();
    std::optional<QString> identity;
    if (isAdmin()) identity = userToJson(*current());
    // Cleared before the first await, so a status poll still under way finds its token stale and
    // does not restore the account.
    setCurrentUser(std::nullopt);
    m_pointsHistory.clear();
    try {
        if (!identity) {
            VESK_AWAIT(m_deps.secure.remove(QStringLiteral("user")));
        } else {
            QVariantMap map = QJsonDocument::fromJson(identity->toUtf8()).object().toVariantMap();
            // An administrator keeps who they are (uid, name, type, roles),
            // never the means to act as them: no token, no device list.
            map.remove(QStringLiteral("data"));
            map.remove(QStringLiteral("token"));
            map.remove(QStringLiteral("tokens"));
            VESK_AWAIT(m_deps.secure.write(QStringLiteral("user"), userToJson(parseStoredUser(map))));
        }
        if (!self) co_return;
        // A QCoro task runs from the moment it is called: the tunnel starts stopping here, the
        // listeners and the server request follow, and the end is awaited last.
        std::optional<QCoro::Task<>> stopping;
        if (m_deps.tunnel.tunneled()) stopping.emplace(m_deps.tunnel.stopTunnel());
        if (m_deps.navigator.mounted()) emit signedOut();
        // Not awaited, so signing out does not depend on the server's answer. The token goes along
        // as a copy, since the current user no longer has it.
        if (!keepDevice && hostChosen && !tid.isEmpty()) m_tasks.start(unbindSignedOutDevice(tid, token));
        if (stopping) co_await std::move(*stopping);
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Sign-out clean-up failed: ") + QString::fromUtf8(e.what()));
    }
    if (self) emit changed();
}

// Busy is tested in a loop because another operation may take it between the signal and the moment
// this coroutine resumes.
QCoro::Task<> AccountController::unbindSignedOutDevice(QString tid, QString token) {
    QPointer<AccountController> self(this);
    try {
        while (self && self->m_busy) co_await untilSignal(self.data(), &AccountController::busyChanged);
        if (!self) co_return;
        setBusy(true);
        VESK_AWAIT(deleteDeviceToken(token, tid));
    } catch (const WaitCancelled &) {
        // The wait comes before busy is taken here, so a cancelled wait must leave the flag alone:
        // it belongs to the operation that set it.
        co_return;
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Device session not ended on the server: ") + QString::fromUtf8(e.what()));
    }
    if (self) setBusy(false);
}

QCoro::Task<AccountOutcome> AccountController::unbindDevice(QString tid, std::optional<QString> token) {
    if (m_busy) co_return AccountOutcome{};
    QPointer<AccountController> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        const QString t = token ? *token : (current() ? current()->token : QString());
        VESK_AWAIT_AS(User user, deleteDeviceToken(t, tid));
        if (!self) co_return AccountOutcome::doneWith(user);
        // Asked again after the await: the account may have been signed out meanwhile, and
        // applying the reply would bring it back. Success does not emit changed.
        if (isSignedIn()) {
            setCurrentUser(user);
            VESK_AWAIT(saveCurrentUser(user));
        }
        if (self) setBusy(false);
        co_return AccountOutcome::doneWith(user);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self) co_return AccountOutcome{AccountOutcome::Kind::Failed, std::nullopt, failure};
    // Released before the failure is handled, because the handling may show a dialog and wait for
    // it; other operations would be refused all that time.
    setBusy(false);
    VESK_AWAIT_AS(const HandledFailure handled, handleAccountError(failure));
    co_return AccountOutcome::handled(handled);
}

QCoro::Task<AccountOutcome> AccountController::accountSignIn(QString identifier, QString password, std::optional<QString> tid) {
    if (m_busy) co_return AccountOutcome{};
    // Must come before the request is built, since the task starts running when it is called.
    // signInThenPoll clears busy again.
    setBusy(true);
    auto request = requestSignIn(m_deps.api, m_deps.config, m_deps.l10n, m_deps.context, std::move(password), std::move(identifier),
                                 std::move(tid));
    VESK_AWAIT_AS(AccountOutcome outcome, signInThenPoll(std::move(request), false));
    co_return outcome;
}

QCoro::Task<RequestOutcome<bool>> AccountController::sendVerificationCode(bool isPhone, QString type, QString identifier) {
    QPointer<AccountController> self(this);
    std::exception_ptr failure;
    try {
        VESK_AWAIT(requestVerificationCode(m_deps.api, m_deps.config, m_deps.l10n, isPhone, std::move(type), std::move(identifier)));
        co_return RequestOutcome<bool>::doneWith(true);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self) co_return RequestOutcome<bool>{RequestOutcome<bool>::Kind::Failed, std::nullopt, failure};
    // The listeners are not told, but the message is still read: one that ends the session signs
    // out a signed-in user here too.
    VESK_AWAIT_AS(const HandledFailure handled, handleAccountError(failure, false));
    co_return RequestOutcome<bool>::handled(handled);
}

QCoro::Task<AccountOutcome> AccountController::signUp(SignUpForm form) {
    if (m_busy) co_return AccountOutcome{};
    setBusy(true);
    auto request = requestSignUp(m_deps.api, m_deps.config, m_deps.l10n, m_deps.context, std::move(form));
    // True marks the account as new once the poll succeeds; sign-in and password reset pass false.
    VESK_AWAIT_AS(AccountOutcome outcome, signInThenPoll(std::move(request), true));
    co_return outcome;
}

QCoro::Task<AccountOutcome> AccountController::resetPassword(QString code, QString password, QString identifier) {
    if (m_busy) co_return AccountOutcome{};
    setBusy(true);
    auto request = requestPasswordReset(m_deps.api, m_deps.config, m_deps.l10n, m_deps.context, std::move(code), std::move(password),
                                        std::move(identifier));
    VESK_AWAIT_AS(AccountOutcome outcome, signInThenPoll(std::move(request), false));
    co_return outcome;
}

// Only the token of the signed-in user is used. The user that becomes current is the one the poll
// fetches, and a failed poll comes back as an outcome, so the catch below mainly serves the
// sign-in request.
QCoro::Task<AccountOutcome> AccountController::signInThenPoll(QCoro::Task<User> signIn, bool markNew) {
    QPointer<AccountController> self(this);
    std::exception_ptr failure;
    try {
        const User user = co_await std::move(signIn);
        if (!self) co_return AccountOutcome::doneWith(user);
        StatusPollOptions poll;
        poll.token = user.token;
        poll.markNew = markNew;
        // The poll clears busy itself, whichever way it ends.
        VESK_AWAIT_AS(AccountOutcome polled, pollStatus(poll, true));
        co_return polled;
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self) co_return AccountOutcome{AccountOutcome::Kind::Failed, std::nullopt, failure};
    setBusy(false);
    VESK_AWAIT_AS(const HandledFailure handled, handleAccountError(failure));
    co_return AccountOutcome::handled(handled);
}

// Changes no state. unbindDevice applies the returned user, while unbindSignedOutDevice drops it.
QCoro::Task<User> AccountController::deleteDeviceToken(QString token, QString tid) {
    GetOptions get;
    get.query = {{QStringLiteral("token"), token}, {QStringLiteral("tid"), tid}};
    VESK_AWAIT_AS(const QVariantMap reply, m_deps.api.sendGetRequest(QStringLiteral("/api/app/user/token/delete"), get));
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    co_return parseUserStatus(reply.value(QStringLiteral("data")).toMap());
}

// The client is an argument of the lambda and not a capture, for the same lifetime reason as in
// the constructor.
void AccountController::registerDeviceQuietly() {
    // The answer is not read: a failed registration is tried at the next start.
    m_tasks.start([](ApiClient *client) -> QCoro::Task<> {
        VESK_AWAIT(client->sendPostRequest(QStringLiteral("/api/v2/device/register")));
    }(&m_deps.api));
}

QCoro::Task<User> AccountController::fetchGuestAccount() {
    TunnelService *tunnel = &m_deps.tunnel;
    // Both values go into the body below, so they are loaded before it is built if either is still
    // empty.
    if (tunnel->sign().isEmpty() || tunnel->securityVersion().isEmpty()) {
        VESK_AWAIT(loadSecurityProperties(*tunnel));
    }
    AppContext &id = m_deps.context;
    OrderedMap body{{QStringLiteral("security_version"), tunnel->securityVersion()},
                    {QStringLiteral("device_name"), id.deviceName().toLower()},
                    {QStringLiteral("device_brand"), id.deviceBrand().toLower()},
                    {QStringLiteral("device_model"), id.deviceModel().toLower()},
                    {QStringLiteral("device_os_version"), id.osVersion().toLower()},
                    {QStringLiteral("sign"), tunnel->sign()}};
    PostOptions post;
    post.sign = false;
    post.rawBody = true;
    VESK_AWAIT_AS(const QVariantMap reply, m_deps.api.sendPostRequest(QStringLiteral("/api/v3/guest/get"), body, post));
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    if (reply.value(QStringLiteral("status")).toString() == QLatin1String("ok")) co_return parseGuestUser(reply);
    throw MessageError(jsonTextForm(reply.value(QStringLiteral("reason"))));
}

// Replaces whoever is current and does not look at busy, so call it only when no account has to be
// kept. If the save fails, the guest is already current although the outcome is a failure.
QCoro::Task<AccountOutcome> AccountController::requestGuestAccount() {
    QPointer<AccountController> self(this);
    std::exception_ptr failure;
    try {
        VESK_AWAIT_AS(User user, fetchGuestAccount());
        if (!self) co_return AccountOutcome::doneWith(user);
        setCurrentUser(user);
        VESK_AWAIT(saveCurrentUser(user));
        if (self) emit changed();
        co_return AccountOutcome::doneWith(user);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self) co_return AccountOutcome{AccountOutcome::Kind::Failed, std::nullopt, failure};
    VESK_AWAIT_AS(const HandledFailure handled, handleAccountError(failure, false));
    co_return AccountOutcome::handled(handled);
}

// Lowercases and keeps only a to z, so spellings compare equal: "Logged-In" becomes "loggedin" and
// "free_purchased" becomes "freepurchased". Digits fall away too, which makes "plan1" and "plan2"
// the same.
QString normalizeAudienceTag(const QString &text) {
    QString out;
    for (const QChar c : text.toLower())
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) out += c;
    return out;
}

bool AccountController::matchesAudienceTag(const QVariant &tag) const {
    const QString t = jsonTextForm(tag).value_or(QString());
    // Compared as written, case included, before any normalising.
    if (t == QLatin1String("macos") || t == AppContext::channel() || t == m_deps.context.bundleID().value_or(QString())) return true;
    const QString n = normalizeAudienceTag(t);
    if (m_deps.config.appReviewSwitch() && n == QLatin1String("appreview")) return true;
    // The user type is normalised like the tag, so "Free-Purchased" covers a user of type
    // "free_purchased".
    const QString u = normalizeAudienceTag(userType());
    if (n == u) return true;
    // A guest counts as logged out even though current() holds a user.
    const bool loggedOut = u == QLatin1String("guest") || u == QLatin1String("anonymous");
    if (n == QLatin1String("loggedout")) return loggedOut;
    if (n == QLatin1String("loggedin")) return !loggedOut;
    return false;
}

} // namespace vesk

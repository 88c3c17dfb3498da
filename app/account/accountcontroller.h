#pragma once
#include "app/account/accountformrequests.h"
#include "app/account/requestoutcome.h"
#include "app/account/userkind.h"
#include "app/foundation/apitext.h"
#include "app/foundation/taskscope.h"
#include "app/foundation/user.h"
#include "app/foundation/viewservices.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace vesk {

class AnalyticsService;
class ApiClient;
class AppContext;
class CurrentUser;
class DialogService;
class HostState;
class LocalisationController;
class Navigator;
class Preferences;
class RemoteConfig;
class SecureValueStore;
class TunnelService;

struct AccountDeps {
    ApiClient &api;
    HostState &hosts;
    const RemoteConfig &config;
    Preferences &prefs;
    SecureValueStore &secure;
    AnalyticsService &analytics;
    AppContext &context;
    CurrentUser &user;
    TunnelService &tunnel;
    DialogService &dialogs;
    const Navigator &navigator;
    const LocalisationController &l10n;
    const ErrorReporter &errors;
};

struct StatusPollOptions {
    std::optional<QString> token;
    std::optional<std::chrono::seconds> minInterval;
    bool withDevices = false;
    bool withUsage = false;
    std::optional<QString> node;
    bool markNew = false;
    // Off: a failure is not read for the end of the session (the caller decides).
    bool useMessage = true;
};

using AccountOutcome = RequestOutcome<User>;

// The shared state holder of the account: the current user, what the whole
// application asks about it, and the requests that keep it in step with the
// backend. Creating one starts loading the stored user.
class AccountController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Account)
    QML_SINGLETON
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(bool admin READ isAdmin NOTIFY changed)
    Q_PROPERTY(vesk::UserKind::Value userKind READ userKind NOTIFY changed)
    // The audience type: the kind as text, or the plan's own type.
    Q_PROPERTY(QString userType READ userType NOTIFY changed)
    // Bytes left; -1 when the data is unlimited.
    Q_PROPERTY(qint64 bytesLeft READ bytesLeftOrUnlimited NOTIFY changed)
    // The data left as the user reads it ("10 GB", "∞").
    Q_PROPERTY(QString dataLeft READ formatDataLeft NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
public:
    // Starts loading the stored user.
    explicit AccountController(AccountDeps deps, QObject *parent = nullptr);
    static AccountController *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<AccountController>(engine); }

    // The clock the plan time is measured against (tests move it).
    void setClock(std::function<Instant()> clock) { m_clock = std::move(clock); }
    Instant now() const { return m_clock(); }

    // --- the stored user
    bool isReady() const { return m_ready; }
    // Completes once the stored user has been loaded; yields the current user.
    QCoro::Task<std::optional<User>> ready();
    QCoro::Task<std::optional<User>> loadCachedUserStatus();

    const std::optional<User> &current() const;
    void setCurrentUser(std::optional<User> user);
    QCoro::Task<> saveCurrentUser(User user);

    // --- questions
    bool isSignedIn() const;
    bool isAdmin() const;
    UserKind::Value userKind() const;
    QString userType() const;
    std::chrono::milliseconds planTimeLeft() const;
    // Whole bytes left, none when the data is unlimited; 0 without a user.
    std::optional<qint64> bytesLeft() const;
    qint64 bytesLeftOrUnlimited() const { return bytesLeft().value_or(-1); }
    bool hasDataLeft() const;
    QString formatDataLeft() const;
    QSet<QString> retainedRoles() const { return m_retainedRoles; }
    bool busy() const { return m_busy; }

    bool isNewUser() const;
    bool userNeverPurchased() const;
    void setNewUserFlag(bool value);
    void setNeverPurchasedFlag(bool value);

    bool nodeAutoSelectDone() const { return m_nodeAutoSelectDone; }
    void setNodeAutoSelectDone(bool done) { m_nodeAutoSelectDone = done; }
    std::optional<Instant> lastStatusRefresh() const { return m_lastStatusRefresh; }
    QVariantList pointsHistory() const { return m_pointsHistory; }
    bool pointsHistoryLoading() const { return m_pointsHistoryLoading; }

    // --- requests
    QCoro::Task<AccountOutcome> refreshUserStatus(StatusPollOptions options = {});
    QCoro::Task<User> fetchUserStatus(QString token, bool withDevices, std::optional<QString> node, bool withUsage);
    // Forgets the account on this device; the server drops this device's
    // session too unless keepDevice, or while no backend host is chosen.
    // Callers that sign out by themselves (not asked by the user) check for
    // a chosen host first, so that no account is dropped for want of a host.
    // Completes once the clean-up is over.
    QCoro::Task<> signOut(bool keepDevice = false);
    // Signs in and polls the status with the new token; the poll applies and
    // saves the user. Refused (Skipped, nothing sent) while another account
    // operation holds busy.
    QCoro::Task<AccountOutcome> accountSignIn(QString identifier, QString password, std::optional<QString> tid = std::nullopt);
    // Asks for a verification code ("register" or "pass_set"); a failure is
    // handled without telling the listeners. Not held back by busy.
    QCoro::Task<RequestOutcome<bool>> sendVerificationCode(bool isPhone, QString type, QString identifier);
    // Create the account, or set a new password, with a code; then sign in
    // and poll the status (a new account is marked new). Refused (Skipped,
    // nothing sent) while another account operation holds busy.
    QCoro::Task<AccountOutcome> signUp(SignUpForm form);
    QCoro::Task<AccountOutcome> resetPassword(QString code, QString password, QString identifier);
    QCoro::Task<AccountOutcome> unbindDevice(QString tid, std::optional<QString> token = std::nullopt);
    QCoro::Task<User> deleteDeviceToken(QString token, QString tid);
    // Ends the session when the server's message says so (none returned);
    // otherwise the error with a readable message.
    QCoro::Task<HandledFailure> handleAccountError(std::exception_ptr error, bool notify = true, bool useMessage = true);
    // Registers this device with the backend; the answer is not read.
    void registerDeviceQuietly();
    QCoro::Task<User> fetchGuestAccount();
    // A guest account for this device becomes the current user and is saved;
    // a failure is handled without telling the listeners (the caller shows it).
    QCoro::Task<AccountOutcome> requestGuestAccount();
    // The daily check-in, then a status refresh; done with the check-in's reply.
    QCoro::Task<RequestOutcome<QVariantMap>> checkIn();
    // The backend ended the session of a request outside this holder: with a
    // window, the logged-out dialog, then sign-out keeping this device.
    QCoro::Task<> endSessionByServer();
    // The session-end path of the plan and order holders' errors: true when
    // the message was taken as the end of the session (handled).
    QCoro::Task<bool> endSessionOnError(QString message);

    // Whether an audience tag of the configuration covers this user: the
    // platform, channel or bundle, "appreview" under review, the user type,
    // "loggedin" or "loggedout".
    bool matchesAudienceTag(const QVariant &tag) const;

    // --- points
    // Exchanges points for the points plan pid, then refreshes the user:
    // done with the exchange's reply once the new balance is in.
    QCoro::Task<RequestOutcome<QVariantMap>> exchangePoints(QString pid);
    // Loads the points history into pointsHistory, newest first, and tells
    // the listeners; nothing while a load runs. A failure keeps the rows.
    QCoro::Task<> loadPointsHistory();
    // Deletes the account on the server. Once the server has confirmed it,
    // everything this device keeps of the account is forgotten at once
    // (accountdeletion.cpp). Done with true, or the handled failure.
    QCoro::Task<RequestOutcome<bool>> deleteAccount();
    // Makes another order of the account its current plan (planswitch.cpp);
    // done with the new user, who is saved and whose listeners are told.
    QCoro::Task<AccountOutcome> switchPlan(QString oid);

Q_SIGNALS:
    void changed();
    void readyChanged();
    // An account operation started or ended. Apart from the listeners of
    // `changed`: an operation that ends notifies them only where it says so.
    void busyChanged();
    // The user type changed (menus and advertisements follow it).
    void audienceChanged(const QString &type);
    // The user was signed out (orders and plans are dropped).
    void signedOut();
    // Plan time came back while the automatic node pick waits for it; a
    // holder with nodes re-checks the selection and marks the pick done.
    void nodeReselectionDue();
    // The account was deleted: its orders, plans and node selection go too.
    void accountDeleted();

private:
    void onAudienceChanged(const QString &type);
    void setBusy(bool busy);
    // The status poll; releaseBusy: the caller set busy and hands its end to the poll.
    QCoro::Task<AccountOutcome> pollStatus(StatusPollOptions options, bool releaseBusy);
    // The server-side end of a signed-out device's session: waits until no
    // other account operation holds busy, then holds it itself. Its answer
    // is not applied and its failures are not shown: nobody is signed in.
    QCoro::Task<> unbindSignedOutDevice(QString tid, QString token);
    // Signs in by `signIn`, then polls the status with the new token.
    QCoro::Task<AccountOutcome> signInThenPoll(QCoro::Task<User> signIn, bool markNew);
    QCoro::Task<> forgetDeletedAccount();
    void setFlag(bool &field, std::optional<bool> &loaded, const char *pref, bool value);

    AccountDeps m_deps;
    std::function<Instant()> m_clock;
    TaskScope m_tasks;
    bool m_ready = false;
    QSet<QString> m_retainedRoles;
    bool m_nodeAutoSelectDone = true;
    mutable std::optional<bool> m_isNewUser;
    mutable std::optional<bool> m_neverPurchased;
    QVariantList m_pointsHistory;
    bool m_pointsHistoryLoading = false;
    bool m_busy = false;
    std::optional<Instant> m_lastStatusRefresh;
};

QString normalizeAudienceTag(const QString &text);

} // namespace vesk

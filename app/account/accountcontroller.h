#pragma once
#include "app/foundation/user.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QVariant>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace vesk {

class ApiClient;
class Preferences;

// What the account holder sets off in other subsystems. Each reader has a
// working default over the registry's services; tests replace them.
struct AccountHooks {
    std::function<QCoro::Task<>()> stopTunnel;
    std::function<bool()> tunnelUp;
    std::function<void()> buildMenus;
    std::function<void()> precacheAllAds;
    // Whether the node holder has nodes, and its re-check of the selection.
    std::function<bool()> hasNodes;
    std::function<void()> revalidateNodeSelection;
    // Whether a window with a navigator is there to show dialogs in.
    std::function<bool()> viewContext;
    // Shows the logged-out dialog and completes when it closes.
    std::function<QCoro::Task<>()> showDeviceLoggedOut;
    std::function<Instant()> now;

    static AccountHooks &instance();
    static void reset();
};

struct StatusPollOptions {
    std::optional<QString> token;
    std::optional<std::chrono::seconds> minInterval;
    bool withDevices = false;
    bool withUsage = false;
    std::optional<QString> node;
    bool markNew = false;
    std::function<void(const User &)> onDone;
    std::function<void(std::exception_ptr)> onError;
    bool useMessage = true;
};

// The shared state holder of the account: the current user, what the whole
// application asks about it, and the requests that keep it in step with the
// backend. Creating one starts loading the stored user.
class AccountController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(bool admin READ isAdmin NOTIFY changed)
    Q_PROPERTY(QString userType READ userType NOTIFY changed)
    Q_PROPERTY(QString dataLeft READ formatDataLeft NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
public:
    explicit AccountController(QObject *parent = nullptr);

    // --- the stored user
    bool isReady() const { return m_ready; }
    // Completes once the stored user has been loaded; yields the current user.
    QCoro::Task<std::optional<User>> ready();
    QCoro::Task<std::optional<User>> loadCachedUserStatus();

    const std::optional<User> &current() const { return m_current; }
    void setCurrentUser(std::optional<User> user);
    QCoro::Task<> saveCurrentUser(User user);

    // --- questions
    bool isSignedIn() const;
    bool isAdmin() const;
    QString userType() const;
    std::chrono::milliseconds planTimeLeft() const;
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

    // --- requests
    QCoro::Task<> refreshUserStatus(StatusPollOptions options = {});
    QCoro::Task<User> fetchUserStatus(QString token, bool withDevices, std::optional<QString> node, bool withUsage);
    QCoro::Task<> signOut(std::function<void()> onDone = {}, bool keepDevice = false);
    QCoro::Task<> unbindDevice(QString tid, std::optional<QString> token = std::nullopt,
                               std::function<void(const User &)> onDone = {},
                               std::function<void(std::exception_ptr)> onError = {});
    QCoro::Task<User> deleteDeviceToken(QString token, QString tid);
    QCoro::Task<> handleAccountError(std::exception_ptr error, std::function<void(std::exception_ptr)> onError = {},
                                     bool notify = true, bool useMessage = true);
    // Registers this device with the backend; the answer is not read.
    void registerDeviceQuietly();
    QCoro::Task<User> fetchGuestAccount();

Q_SIGNALS:
    void changed();
    void readyChanged();

private:
    void audienceChanged(const QString &type);
    std::shared_ptr<ApiClient> api() const;
    std::shared_ptr<Preferences> prefs() const;
    void setFlag(bool &field, std::optional<bool> &loaded, const char *pref, bool value);

    bool m_ready = false;
    std::optional<User> m_current;
    QSet<QString> m_retainedRoles;
    bool m_nodeAutoSelectDone = true;
    mutable std::optional<bool> m_isNewUser;
    mutable std::optional<bool> m_neverPurchased;
    QVariantList m_pointsHistory;
    bool m_busy = false;
    std::optional<Instant> m_lastStatusRefresh;
};

QString normalizeAudienceTag(const QString &text);
// Without a holder the window's one is used; without either only the tags of
// the platform, channel and bundle match.
bool matchesAudienceTag(const QVariant &tag, const AccountController *account = nullptr);

} // namespace vesk

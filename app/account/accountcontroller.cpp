#include "app/account/accountcontroller.h"

#include "app/account/accounterrors.h"
#include "app/account/formatbytes.h"
#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/tunnel/tunnelcore.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/dialogservice.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/shell/approot.h"
#include "app/shell/approuter.h"
#include "app/foundation/detach.h"
#include "app/foundation/logsink.h"
#include "app/content/menus.h"
#include "app/shell/navdeps.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"
#include "app/foundation/serviceregistry.h"
#include "app/store/accesslistcontroller.h"
#include "app/store/planscontroller.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk {

namespace {

const QString kNotTime = QStringLiteral("not time");
const QString kNotFlow = QStringLiteral("not flow");

bool planRanOut(const QVariantMap &data) {
    const QString reason = data.value(QStringLiteral("reason")).toString();
    return reason == kNotTime || reason == kNotFlow;
}

void installDefaults(AccountHooks &h) {
    h.stopTunnel = []() -> QCoro::Task<> {
        if (auto tunnel = ServiceRegistry::instance().get<TunnelService>()) co_await tunnel->stopTunnel();
    };
    h.tunnelUp = [] {
        auto tunnel = ServiceRegistry::instance().get<TunnelService>();
        return tunnel && tunnel->tunneled();
    };
    h.buildMenus = [] { buildMenus(); };
    h.precacheAllAds = [] {};
    h.hasNodes = [] { return false; };
    h.revalidateNodeSelection = [] {};
    h.viewContext = [] { return AppRouter::root() && AppRouter::root()->isMounted(); };
    h.showDeviceLoggedOut = []() -> QCoro::Task<> { co_await DialogService::instance().show(DeviceLoggedOutDialog()); };
    h.now = [] { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); };
}

std::shared_ptr<AnalyticsService> analytics() { return ServiceRegistry::instance().get<AnalyticsService>(); }

} // namespace

AccountHooks &AccountHooks::instance() {
    static AccountHooks hooks = [] {
        AccountHooks h;
        installDefaults(h);
        return h;
    }();
    return hooks;
}

void AccountHooks::reset() { installDefaults(instance()); }

AccountController::AccountController(QObject *parent) : QObject(parent) {
    detach([](QPointer<AccountController> self) -> QCoro::Task<> {
        if (self) co_await self->loadCachedUserStatus();
    }(this));
}

std::shared_ptr<ApiClient> AccountController::api() const { return ServiceRegistry::instance().get<ApiClient>(); }
std::shared_ptr<Preferences> AccountController::prefs() const { return ServiceRegistry::instance().get<Preferences>(); }

QCoro::Task<std::optional<User>> AccountController::ready() {
    if (!m_ready) co_await qCoro(this, &AccountController::readyChanged);
    // A copy: the task's promise moves from what it is handed.
    std::optional<User> copy = m_current;
    co_return copy;
}

QCoro::Task<std::optional<User>> AccountController::loadCachedUserStatus() {
    QPointer<AccountController> self(this);
    try {
        const auto text = co_await readSecureValue(QStringLiteral("user"));
        if (!self) co_return std::nullopt;
        if (text) {
            const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
            if (doc.isObject()) {
                User user = parseStoredUser(doc.object().toVariantMap());
                if (user.data.isEmpty()) {
                    m_retainedRoles = user.roles;
                } else {
                    setCurrentUser(user);
                    emit changed();
                }
            }
        }
    } catch (...) {
        // an unreadable stored user leaves nobody signed in
    }
    if (!self) co_return std::nullopt;
    if (!m_ready) {
        m_ready = true;
        emit readyChanged();
    }
    // A copy: the task's promise moves from what it is handed.
    std::optional<User> copy = m_current;
    co_return copy;
}

void AccountController::setCurrentUser(std::optional<User> user) {
    const std::optional<QString> oldUid = m_current ? m_current->uid : std::nullopt;
    const QString oldType = userType();
    m_current = std::move(user);
    if (m_current)
        AppContext::instance().setCurrentUser(
            ContextUser{m_current->token, m_current->name.value_or(QString()), m_current->uid.value_or(QString())});
    else
        AppContext::instance().setCurrentUser(std::nullopt);
    const QString newType = userType();
    const std::optional<QString> newUid = m_current ? m_current->uid : std::nullopt;
    auto a = analytics();
    if (a && (oldUid != newUid || !a->hasUserProperty(QStringLiteral("uid"))))
        a->setAnalyticsUserId(newUid ? QVariant(*newUid) : QVariant());
    if (oldType != newType || !a || !a->hasUserProperty(QStringLiteral("user_type"))) {
        if (auto client = api()) client->markFetched(QStringLiteral("node_list"), FetchMarkOptions{true, std::nullopt, {}});
        audienceChanged(newType);
    }
    auto &hooks = AccountHooks::instance();
    if (!m_nodeAutoSelectDone && planTimeLeft() >= std::chrono::seconds(1) && hooks.viewContext() && hooks.hasNodes()) {
        m_nodeAutoSelectDone = true;
        hooks.revalidateNodeSelection();
    }
}

void AccountController::audienceChanged(const QString &type) {
    auto &hooks = AccountHooks::instance();
    if (hooks.buildMenus) hooks.buildMenus();
    if (hooks.precacheAllAds) hooks.precacheAllAds();
    if (auto a = analytics()) a->setUserProperty(QStringLiteral("user_type"), type);
}

QCoro::Task<> AccountController::saveCurrentUser(User user) {
    co_await writeSecureValue(QStringLiteral("user"), userToJson(user));
}

bool AccountController::isSignedIn() const {
    if (!m_current) return false;
    const User &u = *m_current;
    if (!u.uid || u.uid->isEmpty() || *u.uid == QLatin1String("0")) return false;
    if (!u.name || u.name->isEmpty() || u.token.isEmpty()) return false;
    return u.data.value(QStringLiteral("status")).toString() == QLatin1String("ok") || planRanOut(u.data);
}

bool AccountController::isAdmin() const { return m_current && m_current->roles.contains(QStringLiteral("admin")); }

QString AccountController::userType() const {
    QString type;
    if (!isSignedIn()) return m_current ? QStringLiteral("guest") : QStringLiteral("anonymous");
    if (isNewUser()) type = QStringLiteral("new");
    else if (planRanOut(m_current->data) || planTimeLeft() < std::chrono::seconds(1)) type = QStringLiteral("free");
    else type = m_current->type.isEmpty() ? QStringLiteral("free") : m_current->type;
    if (type == QLatin1String("free") && !userNeverPurchased()) type = QStringLiteral("free_purchased");
    return type;
}

std::chrono::milliseconds AccountController::planTimeLeft() const {
    using namespace std::chrono;
    if (!m_current) return milliseconds(0);
    const Instant now = AccountHooks::instance().now();
    const Instant end = m_current->endTime.value_or(now);
    const auto left = duration_cast<milliseconds>(end - now);
    if (left < seconds(1)) return milliseconds(0);
    return left;
}

QString AccountController::formatDataLeft() const {
    const QString none = QStringLiteral("0 B");
    if (!m_current) return none;
    if (!m_current->flow) return QStringLiteral("∞");
    if (*m_current->flow > 0) return formatBytes(*m_current->flow).value_or(none);
    return none;
}

bool AccountController::isNewUser() const {
    if (!m_isNewUser) {
        auto p = prefs();
        m_isNewUser = p && p->value(QStringLiteral("isNewUser")).toBool();
    }
    return *m_isNewUser;
}

bool AccountController::userNeverPurchased() const {
    if (!m_neverPurchased) {
        auto p = prefs();
        m_neverPurchased = p && p->value(QStringLiteral("userNeverPurchased")).toBool();
    }
    return *m_neverPurchased;
}

void AccountController::setFlag(bool &, std::optional<bool> &loaded, const char *pref, bool value) {
    const QString before = userType();
    loaded = value;
    const QString after = userType();
    if (before == after) return;
    audienceChanged(after);
    if (auto p = prefs()) {
        if (value) p->setValue(QLatin1String(pref), true);
        else p->remove(QLatin1String(pref));
    }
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

QCoro::Task<> AccountController::refreshUserStatus(StatusPollOptions options) {
    QPointer<AccountController> self(this);
    auto &hooks = AccountHooks::instance();
    const Instant started = hooks.now();
    if (options.minInterval && m_lastStatusRefresh && *m_lastStatusRefresh + *options.minInterval > started) co_return;
    std::exception_ptr failure;
    try {
        const QString token = options.token ? *options.token : (m_current ? m_current->token : QString());
        User user = co_await fetchUserStatus(token, options.withDevices, options.node, options.withUsage);
        if (!self) co_return;
        if (options.markNew) {
            setNewUserFlag(true);
            setNeverPurchasedFlag(true);
        }
        setCurrentUser(user);
        co_await saveCurrentUser(user);
        if (!self) co_return;
        m_lastStatusRefresh = started;
        if (planRanOut(user.data)) detach(hooks.stopTunnel());
        if (options.onDone) options.onDone(user);
        m_busy = false;
        emit changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        m_busy = false;
        co_await handleAccountError(failure, options.onError, true, options.useMessage);
    }
}

QCoro::Task<User> AccountController::fetchUserStatus(QString token, bool withDevices, std::optional<QString> node,
                                                     bool withUsage) {
    auto client = api();
    if (!client) throw MessageError();
    QString path = QStringLiteral("/light/dispatch/v2?cmd=status&token=") + queryValue(token);
    if (withDevices) path += QStringLiteral("&devices=1");
    if (withUsage) path += QStringLiteral("&used=1");
    if (node) path += QStringLiteral("&node=") + queryValue(*node);
    GetOptions get;
    get.rawBody = true;
    QVariantMap reply = co_await client->sendGetRequest(path, get);
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    if (reply.value(QStringLiteral("status")).toString() != QLatin1String("ok")) {
        const QVariant user = reply.value(QStringLiteral("user"));
        const std::optional<QString> uid =
            user.typeId() == QMetaType::QVariantMap ? jsonTextForm(user.toMap().value(QStringLiteral("uid"))) : std::nullopt;
        if (!uid || uid->isEmpty() || *uid == QLatin1String("0")) {
            // A failure page ("service unavailable") has no user either; only
            // an answer that names no other cause denies the token.
            const std::optional<QString> reason = jsonTextForm(reply.value(QStringLiteral("reason")));
            if (reason && !reason->isEmpty() && !planRanOut(reply) && !endsSession(*reason)) throw MessageError(reason);
            throw MessageError(QStringLiteral("invalid token"));
        }
        if (!planRanOut(reply)) throw MessageError(jsonTextForm(reply.value(QStringLiteral("reason"))));
    }
    const QVariant tokenValue = reply.value(QStringLiteral("token"));
    if (tokenValue.typeId() != QMetaType::QVariantMap) throw MessageError();
    QVariantMap tokenMap = tokenValue.toMap();
    if (jsonTextForm(tokenMap.value(QStringLiteral("token"))).value_or(QString()).isEmpty()) {
        tokenMap.insert(QStringLiteral("token"), token);
        reply.insert(QStringLiteral("token"), tokenMap);
    }
    co_return parseUserStatus(reply);
}

QCoro::Task<> AccountController::handleAccountError(std::exception_ptr error, std::function<void(std::exception_ptr)> onError,
                                                    bool notify, bool useMessage) {
    QPointer<AccountController> self(this);
    std::optional<QString> readable = errorMessageOf(error);
    if (!readable) {
        readable = navTranslate(QStringLiteral("unexpected_error"));
        error = std::make_exception_ptr(MessageError(readable));
    }
    const QString message = useMessage ? *readable : QString();
    auto &hooks = AccountHooks::instance();
    if (endsSession(message) && isSignedIn()) {
        if (!hooks.viewContext()) co_return;
        try {
            co_await hooks.showDeviceLoggedOut();
        } catch (...) {
        }
        if (self) co_await signOut({}, true);
        co_return;
    }
    if (onError) onError(error);
    if (self && notify) emit changed();
}

QCoro::Task<> AccountController::signOut(std::function<void()> onDone, bool keepDevice) {
    if (!HostState::instance().hostChosen()) co_return;
    QPointer<AccountController> self(this);
    auto &hooks = AccountHooks::instance();
    const QString tid = m_current ? m_current->tokenId() : QString();
    const QString token = m_current ? m_current->token : QString();
    std::optional<QString> identity;
    if (isAdmin()) identity = userToJson(*m_current);
    setCurrentUser(std::nullopt);
    m_pointsHistory.clear();
    try {
        if (!identity) {
            co_await deleteSecureValue(QStringLiteral("user"));
        } else {
            QVariantMap map = QJsonDocument::fromJson(identity->toUtf8()).object().toVariantMap();
            map.remove(QStringLiteral("data"));
            co_await writeSecureValue(QStringLiteral("user"), userToJson(parseStoredUser(map)));
        }
        if (!self) co_return;
        std::optional<QCoro::Task<>> stopping;
        if (hooks.tunnelUp()) stopping.emplace(hooks.stopTunnel());
        if (hooks.viewContext() && parent()) {
            if (auto *orders = parent()->findChild<AccessListController *>()) orders->resetAccesses();
            if (auto *plans = parent()->findChild<PlansController *>()) plans->resetPlans();
        }
        if (!keepDevice && !tid.isEmpty()) detach(unbindDevice(tid, token));
        if (stopping) co_await std::move(*stopping);
        if (onDone) onDone();
    } catch (...) {
        logMessage(QStringLiteral("Sign-out clean-up failed"));
    }
    if (self) emit changed();
}

QCoro::Task<> AccountController::unbindDevice(QString tid, std::optional<QString> token,
                                              std::function<void(const User &)> onDone,
                                              std::function<void(std::exception_ptr)> onError) {
    if (m_busy) co_return;
    QPointer<AccountController> self(this);
    m_busy = true;
    std::exception_ptr failure;
    try {
        const QString t = token ? *token : (m_current ? m_current->token : QString());
        User user = co_await deleteDeviceToken(t, tid);
        if (!self) co_return;
        if (isSignedIn()) {
            setCurrentUser(user);
            co_await saveCurrentUser(user);
        }
        if (onDone) onDone(user);
        if (self) m_busy = false;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        m_busy = false;
        co_await handleAccountError(failure, onError);
    }
}

QCoro::Task<User> AccountController::deleteDeviceToken(QString token, QString tid) {
    auto client = api();
    if (!client) throw MessageError();
    const QVariantMap reply = co_await client->sendGetRequest(QStringLiteral("/api/app/user/token/delete?token=") +
                                                              queryValue(token) + QStringLiteral("&tid=") + queryValue(tid));
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    co_return parseUserStatus(reply.value(QStringLiteral("data")).toMap());
}

void AccountController::registerDeviceQuietly() {
    auto client = api();
    if (!client) return;
    detach([](std::shared_ptr<ApiClient> client) -> QCoro::Task<> {
        try {
            co_await client->sendPostRequest(QStringLiteral("/api/v2/device/register"));
        } catch (...) {
        }
    }(client));
}

QCoro::Task<User> AccountController::fetchGuestAccount() {
    auto client = api();
    auto tunnel = ServiceRegistry::instance().get<TunnelService>();
    if (!client || !tunnel) throw MessageError();
    if (tunnel->sign().isEmpty() || tunnel->securityVersion().isEmpty()) co_await loadSecurityProperties(*tunnel);
    const TunnelIdentity id = tunnel->environment().identity ? tunnel->environment().identity() : TunnelIdentity{};
    OrderedMap body{{QStringLiteral("security_version"), tunnel->securityVersion()},
                    {QStringLiteral("device_name"), id.deviceName.toLower()},
                    {QStringLiteral("device_brand"), id.deviceBrand.toLower()},
                    {QStringLiteral("device_model"), id.deviceModel.toLower()},
                    {QStringLiteral("device_os_version"), id.osVersion.toLower()},
                    {QStringLiteral("sign"), tunnel->sign()}};
    PostOptions post;
    post.sign = false;
    post.rawBody = true;
    const QVariantMap reply = co_await client->sendPostRequest(QStringLiteral("/api/v3/guest/get"), body, post);
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    if (reply.value(QStringLiteral("status")).toString() == QLatin1String("ok")) co_return parseGuestUser(reply);
    throw MessageError(jsonTextForm(reply.value(QStringLiteral("reason"))));
}

QString normalizeAudienceTag(const QString &text) {
    QString out;
    for (const QChar c : text.toLower())
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) out += c;
    return out;
}

bool matchesAudienceTag(const QVariant &tag, const AccountController *account) {
    const QString t = jsonTextForm(tag).value_or(QString());
    auto &deps = NavDeps::instance();
    if (t == QLatin1String("macos") || t == deps.channel() || t == deps.bundleId()) return true;
    const QString n = normalizeAudienceTag(t);
    if (RemoteConfig::instance().appReviewSwitch() && n == QLatin1String("appreview")) return true;
    if (!account && AppRouter::root()) account = AppRoot::instance()->account();
    if (!account) return false;
    const QString u = normalizeAudienceTag(account->userType());
    if (n == u) return true;
    const bool loggedOut = u == QLatin1String("guest") || u == QLatin1String("anonymous");
    if (n == QLatin1String("loggedout")) return loggedOut;
    if (n == QLatin1String("loggedin")) return !loggedOut;
    return false;
}

} // namespace vesk

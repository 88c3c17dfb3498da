#include "app/backend/remoteconfig.h"

#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/foundation/apitext.h"
#include "app/backend/backendenvironment.h"
#include "app/backend/hoststate.h"
#include "app/foundation/orderedjson.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/detach.h"
#include "app/foundation/preferences.h"
#include "app/foundation/serviceregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <stdexcept>

namespace vesk {

namespace {
const QString kConfig = QStringLiteral("config");
constexpr int kDefaultInterval = 15;

std::shared_ptr<ApiClient> apiClient() {
    auto api = ServiceRegistry::instance().get<ApiClient>();
    if (!api) throw std::runtime_error("ApiClient not registered");
    return api;
}

QString normalisedValue(const QVariant &v) {
    QString text;
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        text = d == qint64(d) ? QString::number(qint64(d)) : QString::number(d, 'g', QLocale::FloatingPointShortest);
    } else if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList) {
        text = toCompactJson(v);
    } else {
        text = v.toString();
    }
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return text;
}
} // namespace

RemoteConfig &RemoteConfig::instance() {
    static RemoteConfig *config = new RemoteConfig();
    return *config;
}

std::optional<QString> RemoteConfig::value(const QString &key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return *it;
}

void RemoteConfig::restartTimer(std::chrono::milliseconds period, std::function<void()> tick) {
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(period);
    connect(m_timer.get(), &QTimer::timeout, this, std::move(tick));
    m_timer->start();
}

void RemoteConfig::reset() {
    m_values.clear();
    m_updateInfo.clear();
    m_appReviewSwitch = false;
    m_officialWebDomain.clear();
    m_configInterval = 0;
    m_timer.reset();
}

QCoro::Task<std::optional<QString>> refreshRemoteConfig(RefreshConfigOptions options) {
    const auto &env = backendEnvironment();
    const QString lang = env.language();
    std::shared_ptr<ApiClient> api;
    try {
        api = apiClient();
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    FetchFreshness::RefreshOptions ask;
    ask.lang = lang;
    ask.maxAge = options.maxAge;
    ask.useServerTime = options.useServerTime;
    if (!api->needsRefresh(kConfig, ask)) co_return std::nullopt;
    api->freshness().setInFlight(kConfig, true);
    try {
        const QVariantMap answer = co_await fetchServerConfig(*api, options.base.value_or(QString()), options.useCachedOnError, options.state);
        detach(env.writeSecureValue(QStringLiteral("serverConfig"), toCompactJson(answer)));
        api->markFetched(kConfig, {.all = false, .lang = lang, .suffix = {}});
        co_await applyRemoteConfig(answer, {.awaitNotifications = options.awaitNotifications, .lang = lang});
        api->freshness().setInFlight(kConfig, false);
        if (env.language() != lang) {
            RefreshConfigOptions again = options;
            again.maxAge.reset();
            again.useServerTime = false;
            co_return co_await refreshRemoteConfig(again);
        }
    } catch (const ApiError &e) {
        api->freshness().setInFlight(kConfig, false);
        co_return e.toString();
    } catch (const std::exception &e) {
        api->freshness().setInFlight(kConfig, false);
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

QCoro::Task<QVariantMap> fetchServerConfig(ApiClient &api, QString base, std::optional<bool> useCachedOnError, QString state) {
    QString path = base + QStringLiteral("/light/dispatch/v2?cmd=const&active=") +
                   (backendEnvironment().foreground() ? QStringLiteral("true") : QStringLiteral("false"));
    if (!state.isEmpty()) path += QStringLiteral("&state=") + state;
    GetOptions options;
    options.rawBody = true;
    if (!base.isEmpty()) {
        options.rawUrl = true;
        options.baseUrl = base;
    }
    const ApiResult result = co_await api.sendGetRequest(path, options);
    if (!result.contains(QStringLiteral("error"))) {
        if (result.value(QStringLiteral("status")).toString() == QLatin1String("ok")) co_return result;
        throw std::runtime_error(result.value(QStringLiteral("reason")).toString().toStdString());
    }
    const bool useCached = useCachedOnError ? *useCachedOnError : !HostState::instance().hostChosen();
    if (useCached) {
        const auto stored = co_await readSecureJsonValue(QStringLiteral("serverConfig"));
        if (stored && stored->isObject()) co_return stored->toObject().toVariantMap();
    }
    throw ApiError(result.value(QStringLiteral("error")));
}

QCoro::Task<> applyRemoteConfig(QVariantMap answer, ApplyConfigOptions options) {
    auto &config = RemoteConfig::instance();
    const QString lang = options.lang ? *options.lang : backendEnvironment().language();
    const QVariantMap constant = answer.value(QStringLiteral("const")).toMap();

    QHash<QString, std::optional<QString>> values;
    const QVariantMap kv = constant.value(QStringLiteral("kv")).toMap();
    for (auto it = kv.begin(); it != kv.end(); ++it) {
        if (!it->isValid() || it->isNull()) values.insert(it.key(), std::nullopt);
        else values.insert(it.key(), normalisedValue(*it));
    }
    values.insert(QStringLiteral("currentLang"), lang);
    config.setValues(values);

    QVariantMap update{{QStringLiteral("isUpdating"), config.updateInfo().value(QStringLiteral("isUpdating"), false)}};
    const QVariantMap block = constant.value(QStringLiteral("update")).toMap();
    for (auto it = block.begin(); it != block.end(); ++it) update.insert(it.key(), it.value());
    config.setUpdateInfo(update);

    config.setDerived(isConfigSwitchOn(QStringLiteral("app_review_switch")),
                      config.value(QStringLiteral("official_web_domain")).value_or(QString()));

    AppContext::instance().setOfficialWeb(config.officialWebDomain());
    if (config.hooks().buildMenus) config.hooks().buildMenus();
    if (auto api = ServiceRegistry::instance().get<ApiClient>())
        api->mergeLastModified(answer.value(QStringLiteral("last_modified")), true);
    if (HostState::instance().hostChosen() && config.hooks().refreshDependents) config.hooks().refreshDependents(lang);

    mergeConfigHostLists();
    applySessionTimeout();
    scheduleNextConfig();
    config.notifyApplied();

    if (config.hooks().scheduleNotifications) {
        auto scheduling = config.hooks().scheduleNotifications();
        if (options.awaitNotifications) co_await std::move(scheduling);
        else detach(std::move(scheduling));
    }
}

bool isConfigSwitchOn(const QString &key) {
    const auto &config = RemoteConfig::instance();
    const QString text = config.contains(key) ? config.value(key).value_or(QString()) : QStringLiteral("{}");
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject object = doc.object();
    auto asText = [](const QJsonValue &v) {
        if (v.isString()) return v.toString();
        if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        if (v.isDouble()) return normalisedValue(v.toVariant());
        return QString();
    };
    const QString status = asText(object.value(QStringLiteral("status"))).toLower();
    if (status != QLatin1String("true") && status != QLatin1String("1") && status != QLatin1String("on")) return false;
    const QString version = backendEnvironment().version();
    for (const QString &entry : {QStringLiteral("seo"), QStringLiteral("macos"), backendEnvironment().bundleId()}) {
        if (!object.contains(entry)) continue;
        const QString value = asText(object.value(entry));
        if (value.toLower() == QLatin1String("all") || value.split(QLatin1Char('|')).contains(version)) return true;
    }
    return false;
}

void scheduleNextConfig() {
    auto &config = RemoteConfig::instance();
    bool ok = false;
    int interval = config.value(QStringLiteral("config_update_interval")).value_or(QString()).toInt(&ok, 10);
    if (!ok || interval < 1) interval = kDefaultInterval;
    if (interval != config.configInterval()) {
        config.setConfigInterval(interval);
        startConfigRefreshTimer();
    }
    Instant fetched = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    if (auto api = ServiceRegistry::instance().get<ApiClient>()) {
        fetched = api->freshness().now();
        if (auto at = api->freshness().fetchedAt(kConfig)) fetched = *at;
    }
    const Instant due = fetched + std::chrono::minutes(interval - 3);
    if (auto prefs = ServiceRegistry::instance().get<Preferences>())
        prefs->setValue(QStringLiteral("nextConfig"), formatUtcDateTime(due));
}

void startConfigRefreshTimer() {
    RemoteConfig::instance().restartTimer(std::chrono::seconds(60), [] {
        RefreshConfigOptions options;
        options.maxAge = std::chrono::minutes(RemoteConfig::instance().configInterval());
        detach([](RefreshConfigOptions o) -> QCoro::Task<> { co_await refreshRemoteConfig(o); }(options));
    });
}

namespace {
// The configured items followed by the list's own others; none when the
// result holds the same set as the list.
std::optional<QStringList> configUnion(const QString &key, const QStringList &current) {
    const QString text = RemoteConfig::instance().value(key).value_or(QString());
    if (text.isEmpty()) return std::nullopt;
    QStringList merged = text.split(QLatin1Char('|'));
    for (const QString &item : current)
        if (!merged.contains(item)) merged << item;
    if (QSet<QString>(merged.begin(), merged.end()) == QSet<QString>(current.begin(), current.end())) return std::nullopt;
    return merged;
}

QString jsonList(const QStringList &items) { return toCompactJson(QVariant(items)); }
} // namespace

void mergeConfigHostLists() {
    auto &hosts = HostState::instance();
    auto &env = backendEnvironment();
    if (auto merged = configUnion(QStringLiteral("hub_domains"), hosts.savedHosts())) {
        // Hosts that answered fastest come first.
        QStringList sorted = *merged;
        auto statusOf = [&](const QString &h) { return hosts.probeRecord(h).value_or(QVariantMap()).value(QStringLiteral("status")).toInt(); };
        auto durationOf = [&](const QString &h) { return hosts.probeRecord(h).value_or(QVariantMap()).value(QStringLiteral("duration")).toLongLong(); };
        std::stable_sort(sorted.begin(), sorted.end(), [&](const QString &a, const QString &b) {
            const int sa = statusOf(a), sb = statusOf(b);
            if (sa != sb) return sa > sb;
            if (sa == 0) return false;
            return durationOf(a) < durationOf(b);
        });
        hosts.setSavedHosts(sorted);
        detach(env.writeSecureValue(QStringLiteral("hostList"), jsonList(sorted)));
    }
    if (auto merged = configUnion(QStringLiteral("hub_needles"), hosts.savedNeedles())) {
        hosts.setSavedNeedles(*merged);
        detach(env.writeSecureValue(QStringLiteral("needleList"), jsonList(*merged)));
    }
}

void applySessionTimeout() {
    try {
        bool ok = false;
        const int minutes = RemoteConfig::instance().value(QStringLiteral("session_timeout_duration")).value_or(QString()).toInt(&ok, 10);
        if (!ok) return;
        if (auto analytics = ServiceRegistry::instance().get<AnalyticsService>()) analytics->setSessionTimeout(minutes * 60);
    } catch (...) {
    }
}

} // namespace vesk

/*
 * Fetches the server's configuration, keeps its values as text and passes what they carry to the
 * app context, host lists, analytics and refresh timer. refresh() checks freshness, fetches,
 * stores the answer and hands it to apply(), which replaces the values first and then derives the
 * rest from them. The stored answer can stand in when a later request fails. A timer ticks each
 * minute once an interval is known, but the age of the last fetch decides whether a request goes
 * out. The language is compared again after the fetch, as it can change meanwhile.
 */
#include "app/backend/remoteconfig.h"

#include "app/backend/fallbackpages.h"

#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/backend/hoststate.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/apitext.h"
#include "app/foundation/appactivity.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/logsink.h"
#include "app/foundation/orderedjson.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <stdexcept>

namespace vesk {

namespace {
const QString kConfig = QStringLiteral("config");
// In minutes; used when the configured interval is missing, unreadable or below 1.
constexpr int kDefaultInterval = 15;

// Brings a configuration value of whatever JSON type to one text form, since the values are stored
// and parsed as strings.
QString normalisedValue(const QVariant &v) {
    QString text;
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // JSON numbers arrive as doubles. A whole one is printed as an integer, so 15.0 becomes
        // "15", which toInt() can read; 1.5 keeps its fraction.
        text = d == qint64(d) ? QString::number(qint64(d)) : QString::number(d, 'g', QLocale::FloatingPointShortest);
    } else if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList) {
        text = toCompactJson(v);
    } else {
        text = v.toString();
    }
    // Turns a literal backslash followed by n into a real line break.
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return text;
}
} // namespace

RemoteConfig::RemoteConfig(ApiClient &api, HostState &hosts, AppContext &context, SecureValueStore &secure,
                           Preferences &prefs, AnalyticsService &analytics, const AppActivity &activity, const ErrorReporter &errors,
                           QObject *parent)
    : QObject(parent), m_api(api), m_hosts(hosts), m_context(context), m_secure(secure), m_prefs(prefs),
      m_analytics(analytics), m_activity(activity), m_tasks(errors) {
    m_timer.setInterval(std::chrono::seconds(60));
    // The interval is read at each tick, so a new one counts from the next tick on. With 15
    // configured, a tick asks for a configuration at most 15 minutes old, and refresh() returns
    // early while the present one is younger. The timer is only prepared here;
    // scheduleNextConfig() starts it.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        RefreshConfigOptions options;
        options.maxAge = std::chrono::minutes(m_configInterval);
        startRefresh(options);
    });
}

// A missing key and a key whose value was null both give nullopt.
std::optional<QString> RemoteConfig::value(const QString &key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return *it;
}

void RemoteConfig::reset() {
    m_values.clear();
    m_updateInfo.clear();
    m_appReviewSwitch = false;
    m_officialWebDomain.clear();
    // Zero can never equal a scheduled interval, which is at least 1, so the next apply() starts
    // the stopped timer again.
    m_configInterval = 0;
    m_timer.stop();
}

void RemoteConfig::startRefresh(RefreshConfigOptions options) {
    // The object and its liveness are passed as parameters because a lambda's captures would not
    // outlive this statement. Liveness is checked before the object is touched.
    m_tasks.start([](RemoteConfig *self, Liveness alive, RefreshConfigOptions o) -> QCoro::Task<> {
        if (!alive) co_return;
        VESK_AWAIT_AS(const std::optional<QString> error, self->refresh(o));
        if (error) logMessage(QStringLiteral("Configuration refresh failed"));
    }(this, m_tasks.liveness(), std::move(options)));
}

// Gives nullopt both after success and when no refresh was needed, and the error's text after a
// failure. Callers learn of a failed request from the result, not from an exception.
QCoro::Task<std::optional<QString>> RemoteConfig::refresh(RefreshConfigOptions options) {
    const QString lang = m_context.lang();
    ApiClient *api = &m_api;
    FetchFreshness::RefreshOptions ask;
    ask.lang = lang;
    ask.maxAge = options.maxAge;
    ask.useServerTime = options.useServerTime;
    if (!api->needsRefresh(kConfig, ask)) co_return std::nullopt;
    // The success path and both handlers clear this mark. On success that happens before the
    // language check, so a repeated refresh starts without it.
    api->freshness().setInFlight(kConfig, true);
    try {
        VESK_AWAIT_AS(const QVariantMap answer,
                      fetchServerConfig(options.base.value_or(QString()), options.useCachedOnError, options.state));
        // Not awaited, so saving does not delay applying. An answer that itself came from the
        // store is written back the same way.
        m_tasks.start(m_secure.write(QStringLiteral("serverConfig"), toCompactJson(answer)));
        // Has to come before apply(), which works out the next due time from this fetch time.
        api->markFetched(kConfig, {.all = false, .lang = lang, .suffix = {}});
        ApplyConfigOptions applying;
        applying.lang = lang;
        apply(answer, applying);
        api->freshness().setInFlight(kConfig, false);
        // If the language went from "en" to "de" during the request, the "en" answer has been
        // applied by now and a second fetch follows for "de". The age limit is dropped for it,
        // because the age of the first answer says nothing about the new language.
        if (m_context.lang() != lang) {
            RefreshConfigOptions again = options;
            again.maxAge.reset();
            again.useServerTime = false;
            VESK_AWAIT_AS(const std::optional<QString> result, refresh(again));
            co_return result;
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

// Ends in one of three ways. An answer with status "ok" is returned, an answer with another status
// throws its reason without trying the store, and a request error may fall back to the stored
// configuration before it is thrown.
QCoro::Task<QVariantMap> RemoteConfig::fetchServerConfig(QString base, std::optional<bool> useCachedOnError, QString state) {
    QString path = base + QStringLiteral("/light/dispatch/v2?cmd=const&active=") +
                   (m_activity.active() ? QStringLiteral("true") : QStringLiteral("false"));
    if (!state.isEmpty()) path += QStringLiteral("&state=") + state;
    GetOptions options;
    options.rawBody = true;
    // A given base is already part of the path, which makes it a full URL.
    if (!base.isEmpty()) {
        options.rawUrl = true;
        options.baseUrl = base;
    }
    VESK_AWAIT_AS(const ApiResult result, m_api.sendGetRequest(path, options));
    if (!result.contains(QStringLiteral("error"))) {
        if (result.value(QStringLiteral("status")).toString() == QLatin1String("ok")) co_return result;
        throw std::runtime_error(result.value(QStringLiteral("reason")).toString().toStdString());
    }
    // Unless the caller decides, the stored copy serves only while no host is settled, as during
    // discovery. With a settled host the error reaches refresh().
    const bool useCached = useCachedOnError ? *useCachedOnError : !m_hosts.hostChosen();
    if (useCached) {
        VESK_AWAIT_AS(const auto stored, m_secure.readJson(QStringLiteral("serverConfig")));
        // A missing entry or one that is not an object falls through to the original error.
        if (stored && stored->isObject()) co_return stored->toObject().toVariantMap();
    }
    throw ApiError(result.value(QStringLiteral("error")));
}

// Replaces the values as a whole: a key that the new answer lacks is gone afterwards. The values
// are set before the switch, the domain, the host lists, the timeout and the interval are worked
// out, since those steps read them back through value().
void RemoteConfig::apply(const QVariantMap &answer, ApplyConfigOptions options) {
    RemoteConfig &config = *this;
    const QString lang = options.lang ? *options.lang : m_context.lang();
    const QVariantMap constant = answer.value(QStringLiteral("const")).toMap();

    QHash<QString, std::optional<QString>> values;
    const QVariantMap kv = constant.value(QStringLiteral("kv")).toMap();
    for (auto it = kv.begin(); it != kv.end(); ++it) {
        // A null keeps its key, without a text.
        if (!it->isValid() || it->isNull()) values.insert(it.key(), std::nullopt);
        else values.insert(it.key(), normalisedValue(*it));
    }
    // Inserted after the loop, so it wins over a server value under the same key.
    values.insert(QStringLiteral("currentLang"), lang);
    m_values = values;

    // Only "isUpdating" is carried over from the earlier update info, false at first. The server's
    // block is laid over it, so a value it sends for that key wins.
    QVariantMap update{{QStringLiteral("isUpdating"), config.updateInfo().value(QStringLiteral("isUpdating"), false)}};
    const QVariantMap block = constant.value(QStringLiteral("update")).toMap();
    for (auto it = block.begin(); it != block.end(); ++it) update.insert(it.key(), it.value());
    m_updateInfo = update;

    m_appReviewSwitch = isSwitchOn(QStringLiteral("app_review_switch"));
    m_officialWebDomain = config.value(QStringLiteral("official_web_domain")).value_or(QString());

    m_context.setOfficialWeb(m_officialWebDomain);
    // Unreadable modification times are logged and the rest of the configuration still applies.
    try {
        m_api.mergeLastModified(answer.value(QStringLiteral("last_modified")), true);
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Configuration modification times not read: ") + QString::fromUtf8(e.what()));
    }
    // Without a settled host the dependents are not told to reload.
    if (m_hosts.hostChosen()) emit dependentsStale(lang);

    mergeConfigHostLists();
    applySessionTimeout();
    scheduleNextConfig();
    // Last, so that listeners find the derived values, lists and schedule already in place.
    emit applied();
}

// The value is a JSON object with a status and version lists. With
// {"status":"on","macos":"1.2|1.3"} version 1.3 is on and 1.4 is off. Text that does not parse as
// an object counts as off.
bool RemoteConfig::isSwitchOn(const QString &key) const {
    const RemoteConfig &config = *this;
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
    // Booleans and numbers are brought to text first, so true, 1 and "ON" all pass.
    const QString status = asText(object.value(QStringLiteral("status"))).toLower();
    if (status != QLatin1String("true") && status != QLatin1String("1") && status != QLatin1String("on")) return false;
    const QString version = m_context.version().value_or(QString());
    // One matching entry is enough. If none of these keys is present the switch is off, even with
    // a passing status.
    for (const QString &entry : {QStringLiteral("seo"), QStringLiteral("macos"), m_context.bundleID().value_or(QString())}) {
        if (!object.contains(entry)) continue;
        const QString value = asText(object.value(entry));
        if (value.toLower() == QLatin1String("all") || value.split(QLatin1Char('|')).contains(version)) return true;
    }
    return false;
}

void RemoteConfig::scheduleNextConfig() {
    RemoteConfig &config = *this;
    bool ok = false;
    int interval = config.value(QStringLiteral("config_update_interval")).value_or(QString()).toInt(&ok, 10);
    if (!ok || interval < 1) interval = kDefaultInterval;
    // Restarting the timer begins its minute anew, so an unchanged interval leaves it running
    // undisturbed.
    if (interval != config.configInterval()) {
        m_configInterval = interval;
        startRefreshTimer();
    }
    // The current time stands in when no fetch time is recorded.
    Instant fetched = m_api.freshness().now();
    if (auto at = m_api.freshness().fetchedAt(kConfig)) fetched = *at;
    // Three minutes early: with an interval of 15, a fetch at 10:00 gives 10:12.
    const Instant due = fetched + std::chrono::minutes(interval - 3);
    m_prefs.setValue(QStringLiteral("nextConfig"), formatUtcDateTime(due));
}

void RemoteConfig::startRefreshTimer() { m_timer.start(); }

namespace {
// The configured items followed by the list's own others; none when the
// result holds the same set as the list.
// keep: which configured items may join (all when none is given).
std::optional<QStringList> configUnion(const RemoteConfig &config, const QString &key, const QStringList &current,
                                       bool (*keep)(const QString &) = nullptr) {
    const QString text = config.value(key).value_or(QString());
    if (text.isEmpty()) return std::nullopt;
    QStringList merged = text.split(QLatin1Char('|'));
    // The filter applies to configured items only; those already in the list stay.
    if (keep) merged.removeIf([keep](const QString &item) { return !keep(item); });
    for (const QString &item : current)
        if (!merged.contains(item)) merged << item;
    // Compared as sets, so order alone is no change. With a and b in the list, "b|a" gives
    // nothing, while "c|a" gives c, a, b.
    if (QSet<QString>(merged.begin(), merged.end()) == QSet<QString>(current.begin(), current.end())) return std::nullopt;
    return merged;
}

// The array form that HostState::loadSavedHostLists() reads back.
QString jsonList(const QStringList &items) { return toCompactJson(QVariant(items)); }
} // namespace

// Writes to the store only when the configuration brings something new. It changes the saved lists
// alone, so working lists already taken for discovery stay as they are.
void RemoteConfig::mergeConfigHostLists() {
    HostState &hosts = m_hosts;
    // Configured backend hosts are https base URLs, as those of the fallback pages.
    if (auto merged = configUnion(*this, QStringLiteral("hub_domains"), hosts.savedHosts(), &isHttpsHost)) {
        // Hosts that answered fastest come first.
        QStringList sorted = *merged;
        // A host without a record gets 0 here and for the duration.
        auto statusOf = [&](const QString &h) { return hosts.probeRecord(h).value_or(QVariantMap()).value(QStringLiteral("status")).toInt(); };
        auto durationOf = [&](const QString &h) { return hosts.probeRecord(h).value_or(QVariantMap()).value(QStringLiteral("duration")).toLongLong(); };
        // Higher status first, then shorter duration. Hosts with status 0 have no duration worth
        // comparing and keep their order, for which the sort must be stable. With A at status 1
        // and 100, B at status 1 and 40 and C without a record, the result is B, A, C.
        std::stable_sort(sorted.begin(), sorted.end(), [&](const QString &a, const QString &b) {
            const int sa = statusOf(a), sb = statusOf(b);
            if (sa != sb) return sa > sb;
            if (sa == 0) return false;
            return durationOf(a) < durationOf(b);
        });
        hosts.setSavedHosts(sorted);
        m_tasks.start(m_secure.write(QStringLiteral("hostList"), jsonList(sorted)));
    }
    // Needles are neither filtered nor sorted: the configured ones come first.
    if (auto merged = configUnion(*this, QStringLiteral("hub_needles"), hosts.savedNeedles())) {
        hosts.setSavedNeedles(*merged);
        m_tasks.start(m_secure.write(QStringLiteral("needleList"), jsonList(*merged)));
    }
}

void RemoteConfig::applySessionTimeout() {
    bool ok = false;
    const int minutes = value(QStringLiteral("session_timeout_duration")).value_or(QString()).toInt(&ok, 10);
    // Minutes become seconds, so 30 gives 1800. A missing or unreadable value leaves the present
    // timeout alone.
    if (ok) m_analytics.setSessionTimeout(minutes * 60);
}

} // namespace vesk

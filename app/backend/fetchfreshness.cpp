#include "app/backend/fetchfreshness.h"

#include "app/foundation/logsink.h"

#include <cmath>
#include <stdexcept>

namespace vesk {

FetchFreshness::FetchFreshness(std::function<QString()> language, std::function<bool()> hostChosen)
    : m_clock([] { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); }),
      m_language(std::move(language)), m_hostChosen(std::move(hostChosen)) {}

QString FetchFreshness::language(const std::optional<QString> &lang) const { return lang ? *lang : m_language(); }

void FetchFreshness::markFetched(const QString &kind, const MarkOptions &options) {
    if (!m_hostChosen()) return;
    const QString key = kind + options.suffix;
    if (options.all) {
        for (auto it = m_fetchedAt.begin(); it != m_fetchedAt.end(); ++it) it->remove(key);
        return;
    }
    m_fetchedAt[language(options.lang)].insert(key, now());
}

bool FetchFreshness::needsRefresh(const QString &kind, const RefreshOptions &options) const {
    const QString key = kind + options.suffix;
    if (inFlight(key)) return false;
    const auto fetched = fetchedAt(key, options.lang);
    if (!fetched) return true;
    if (options.useServerTime) {
        const auto it = m_serverLastModified.constFind(kind);
        if (it != m_serverLastModified.constEnd() && it->has_value()) return *fetched < **it;
        if (options.requireServerTime) return false;
    }
    if (!options.maxAge) return true;
    return *fetched + *options.maxAge < now();
}

namespace {

// Beyond this many milliseconds from the epoch no date exists: such a time
// ends the merge, leaving the times merged so far and every known one.
constexpr qint64 kLastServerMs = 8640000000000000LL;

Instant timeOfEpochMs(qint64 ms) {
    if (ms > kLastServerMs || ms < -kLastServerMs) throw std::range_error("server time out of range");
    return fromEpochMs(ms);
}

} // namespace

void FetchFreshness::mergeLastModified(const QVariant &value, bool clear) {
    const int type = value.typeId();
    if (type != QMetaType::QVariantMap && type != qMetaTypeId<QVariantHash>()) return;
    if (clear) m_serverLastModified.clear();
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString kind = it.key();
        const QVariant raw = it.value();
        std::optional<Instant> time;
        if (raw.typeId() == QMetaType::Double) {
            // A JSON number is a time only as a whole count of milliseconds,
            // and its range is checked before it becomes an integer: one
            // beyond 64 bits would not convert. A fraction is unreadable, as
            // a text that is no date.
            const double d = raw.toDouble();
            if (std::trunc(d) == d) {
                if (!(std::fabs(d) <= double(kLastServerMs))) throw std::range_error("server time out of range");
                time = fromEpochMs(qint64(d));
            }
        } else {
            const QString text = raw.isNull() ? QStringLiteral("null") : raw.toString();
            bool whole = false;
            const qint64 ms = text.toLongLong(&whole, 10);
            time = whole ? timeOfEpochMs(ms) : parseServerDate(text);
        }
        const auto existing = m_serverLastModified.constFind(kind);
        if (existing != m_serverLastModified.constEnd() || !time) {
            if (existing == m_serverLastModified.constEnd() || !existing->has_value()) continue;
            if (time && !(*time > **existing)) continue;
        }
        // Forgetting a known time leaves the kind never stale again until the
        // next applied configuration: worth a line when it happens.
        if (!time) logMessage(QStringLiteral("Unreadable server time of ") + kind + QStringLiteral(" replaces its known time"));
        m_serverLastModified.insert(kind, time);
    }
}

void FetchFreshness::clearFetchState() {
    m_fetchedAt.clear();
    m_serverLastModified.clear();
    m_inFlight.clear();
}

void FetchFreshness::setInFlight(const QString &key, bool on) {
    // A cleared flag stays written: "never written" means the kind's
    // first fetch has not ended yet.
    m_inFlight.insert(key, on);
}

std::optional<Instant> FetchFreshness::fetchedAt(const QString &key, const std::optional<QString> &lang) const {
    const auto perLang = m_fetchedAt.constFind(language(lang));
    if (perLang == m_fetchedAt.constEnd()) return std::nullopt;
    const auto it = perLang->constFind(key);
    if (it == perLang->constEnd()) return std::nullopt;
    return *it;
}

std::optional<std::optional<Instant>> FetchFreshness::serverLastModified(const QString &kind) const {
    const auto it = m_serverLastModified.constFind(kind);
    if (it == m_serverLastModified.constEnd()) return std::nullopt;
    return *it;
}

} // namespace vesk

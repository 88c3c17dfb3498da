#pragma once
#include "app/foundation/apitext.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace vesk {

struct FetchMarkOptions {
    bool all = false;
    std::optional<QString> lang;
    QString suffix;
};

struct FetchRefreshOptions {
    bool useServerTime = true;
    std::optional<QString> lang;
    QString suffix;
    bool requireServerTime = true;
    std::optional<std::chrono::microseconds> maxAge;
};

// When each data kind was fetched per language, the server's modification
// time of each kind, and which fetches are under way.
class FetchFreshness {
public:
    using Clock = std::function<Instant()>;

    using MarkOptions = FetchMarkOptions;
    using RefreshOptions = FetchRefreshOptions;

    // language: the current language; hostChosen: whether a working backend
    // host is settled (nothing is marked fetched before).
    FetchFreshness(std::function<QString()> language, std::function<bool()> hostChosen);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    Instant now() const { return m_clock(); }

    void markFetched(const QString &kind, const FetchMarkOptions &options = FetchMarkOptions());
    bool needsRefresh(const QString &kind, const FetchRefreshOptions &options = FetchRefreshOptions()) const;
    // Throws std::range_error for a millisecond count out of range; entries
    // before it stay merged.
    void mergeLastModified(const QVariant &value, bool clear = false);
    void clearFetchState();

    void setInFlight(const QString &key, bool on);
    bool inFlight(const QString &key) const { return m_inFlight.value(key, false); }
    // The flag as written; none when nobody has written it yet.
    std::optional<bool> inFlightFlag(const QString &key) const {
        const auto it = m_inFlight.constFind(key);
        return it == m_inFlight.constEnd() ? std::nullopt : std::optional<bool>(*it);
    }

    std::optional<Instant> fetchedAt(const QString &key, const std::optional<QString> &lang = std::nullopt) const;
    // Present with none when a server time could not be read.
    std::optional<std::optional<Instant>> serverLastModified(const QString &kind) const;

private:
    QString language(const std::optional<QString> &lang) const;

    Clock m_clock;
    std::function<QString()> m_language;
    std::function<bool()> m_hostChosen;
    QHash<QString, QHash<QString, Instant>> m_fetchedAt;
    QHash<QString, std::optional<Instant>> m_serverLastModified;
    QHash<QString, bool> m_inFlight;
};

} // namespace vesk

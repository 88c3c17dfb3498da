/*
 * Cleans up the preferences at launch and moves some of their values into the secure store.
 * migratePreferencesAndPrune handles one key at a time, awaiting each, and then reads the pending
 * transactions back from the secure store and prunes them. That order matters, since the prune
 * must see a value that was moved a moment before. The parsing sits in a plain function that
 * reports an outcome, and the coroutine around it acts on that outcome alone.
 */
#include "app/foundation/preferencemigration.h"

#include "app/foundation/awaitnamed.h"
#include "app/foundation/logsink.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <map>
#include <stdexcept>

namespace vesk {

namespace {
const QString kPending = QStringLiteral("pendingTransactions");
// 259200 seconds are 3 days, here 259,200,000 ms. The LL suffix keeps the multiplication in 64
// bits.
constexpr qint64 kPendingLifetimeMs = 259200LL * 1000;

// The value as an integer, as the store writes it; anything else is a failure.
qint64 integerOf(const QJsonValue &v) {
    if (!v.isDouble()) throw std::runtime_error("not an integer");
    const double d = v.toDouble();
    // JSON numbers arrive as doubles, so a fraction shows up as a difference after the round trip:
    // 5.0 passes, 5.5 throws.
    if (d != double(qint64(d))) throw std::runtime_error("not an integer");
    return qint64(d);
}
} // namespace

const QStringList &keptPreferenceKeys() {
    static const QStringList keys{
        QStringLiteral("privacyPolicyAgreed"), QStringLiteral("batteryOptimisationShown"), QStringLiteral("appLaunchTime"),
        QStringLiteral("nextConfig"),          QStringLiteral("storedNotifications"),      QStringLiteral("foregroundLastRun"),
        QStringLiteral("backgroundLastRun"),   QStringLiteral("fcmLastRun"),               QStringLiteral("langCode"),
        QStringLiteral("countryCode"),         QStringLiteral("globalMode"),               QStringLiteral("dnsMode"),
        QStringLiteral("guest"),               QStringLiteral("isNewUser"),                QStringLiteral("userNeverPurchased"),
        QStringLiteral("hideHomeNotice"),      QStringLiteral("showSitesOnConnect"),       QStringLiteral("sitesStayOpen"),
        QStringLiteral("hideRouteModeTip"),    QStringLiteral("hideDNSModeTip"),           QStringLiteral("host"),
        QStringLiteral("app"),
    };
    return keys;
}

// The key is taken by value because the coroutine's frame must own it across the suspension. The
// two stores are references and must outlive the task.
QCoro::Task<> PreferenceMigration(Preferences &prefs, SecureValueStore &secure, QString key) {
    // Each value is read from the cache before the key's removal starts.
    std::optional<QCoro::Task<>> write;
    // A list is stored as one text, a compact JSON array such as ["a","b"].
    if (key == QLatin1String("hostList") || key == QLatin1String("needleList")) {
        if (const auto list = prefs.stringListValue(key)) {
            const QString json = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(*list)).toJson(QJsonDocument::Compact));
            write = secure.write(key, json);
        }
    } else if (key == QLatin1String("username") || key == kPending) {
        // An absent preference leaves the write empty, so an existing secure value is not
        // overwritten.
        if (const auto text = prefs.stringValue(key)) write = secure.write(key, *text);
    } else if (key == QLatin1String("passwordSecure")) {
        // The old value is encrypted, so it is decrypted first, and it moves to the key "password"
        // instead of keeping its old name.
        if (const auto text = prefs.stringValue(key))
            write = secure.write(QStringLiteral("password"), secure.decrypt(*text));
    }
    // None of the names moved above is in the kept list, so they are removed here along with every
    // unknown key.
    if (!keptPreferenceKeys().contains(key)) prefs.remove(key);
    if (write) co_await std::move(*write);
}

namespace {
enum class PruneOutcome { Failed, NoneLeft, SomeLeft };

// Plain function: the parsing throws on malformed entries, and exceptions are
// kept out of the coroutine below.
PruneOutcome pruneEntries(const QJsonValue &stored, const QDateTime &now, QJsonObject &remaining) {
    try {
        std::map<QString, std::map<QString, qint64>> entries;
        // A stored value that is not an object counts as having no entries, which leads to
        // NoneLeft and so to its removal.
        if (stored.isObject()) {
            const QJsonObject object = stored.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                if (!it.value().isObject()) throw std::runtime_error("entry is not a map");
                std::map<QString, qint64> members;
                const QJsonObject entry = it.value().toObject();
                for (auto m = entry.begin(); m != entry.end(); ++m) members[m.key()] = integerOf(m.value());
                entries[it.key()] = members;
            }
        }
        const qint64 nowMs = now.toMSecsSinceEpoch();
        for (auto it = entries.begin(); it != entries.end();) {
            const auto date = it->second.find(QStringLiteral("transactionDate"));
            // An entry exactly 3 days old is still kept: with a date of 1000 it stays up to
            // 259201000 and goes at 259201001.
            if (date == it->second.end() || date->second + kPendingLifetimeMs < nowMs)
                it = entries.erase(it);
            else
                ++it;
        }
        if (entries.empty()) return PruneOutcome::NoneLeft;
        for (const auto &[id, members] : entries) {
            QJsonObject entry;
            for (const auto &[name, value] : members) entry.insert(name, value);
            remaining.insert(id, entry);
        }
        return PruneOutcome::SomeLeft;
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Pending purchases not pruned: ") + QString::fromUtf8(e.what()));
        return PruneOutcome::Failed;
    }
}
} // namespace

QCoro::Task<> prunePendingTransactions(SecureValueStore &secure, std::optional<QJsonValue> stored, QDateTime now) {
    // No stored value means there is nothing to prune or delete.
    if (!stored) co_return;
    QJsonObject remaining;
    switch (pruneEntries(*stored, now, remaining)) {
    case PruneOutcome::Failed:
        co_return;
    case PruneOutcome::NoneLeft:
        co_await secure.remove(kPending);
        co_return;
    case PruneOutcome::SomeLeft:
        co_await secure.write(kPending, QString::fromUtf8(QJsonDocument(remaining).toJson(QJsonDocument::Compact)));
        co_return;
    }
}

QCoro::Task<> migratePreferencesAndPrune(Preferences &prefs, SecureValueStore &secure) {
    // keys() returns a list of its own, so removing preferences inside the loop doesn't disturb
    // the iteration.
    for (const QString &key : prefs.keys()) {
        VESK_AWAIT(PreferenceMigration(prefs, secure, key));
    }
    VESK_AWAIT_AS(const std::optional<QJsonValue> pending, secure.readJson(kPending));
    VESK_AWAIT(prunePendingTransactions(secure, pending));
}

} // namespace vesk

#pragma once
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QStringList>

#include <optional>

namespace vesk {

class Preferences;
class SecureValueStore;

// The preference keys the application keeps; every other key is removed.
const QStringList &keptPreferenceKeys();

// Moves the value of one old preference key into the secure value store and
// removes the key when it is not kept. Completes when its secure write has.
QCoro::Task<> PreferenceMigration(Preferences &prefs, SecureValueStore &secure, QString key);

// Drops pending store transactions without a date or older than 3 days;
// deletes the secure value when none remain. Never fails.
QCoro::Task<> prunePendingTransactions(SecureValueStore &secure, std::optional<QJsonValue> stored,
                                       QDateTime now = QDateTime::currentDateTimeUtc());

// The once-per-launch clean-up at the end of the start screen: every key of
// the preferences is migrated first, and only then are the pending
// transactions read and pruned, so an old "pendingTransactions" preference is
// moved before the prune reads it and no write of one overtakes the other.
QCoro::Task<> migratePreferencesAndPrune(Preferences &prefs, SecureValueStore &secure);

} // namespace vesk

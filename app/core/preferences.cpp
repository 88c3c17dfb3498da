/*
 * Answers reads from a cache of QSettings and writes changes to both. create() fills the cache
 * before it hands out the object; changes made to the store by others show up only after reload().
 */
#include "app/core/preferences.h"

#include <QSettings>

namespace vesk {

QCoro::Task<std::shared_ptr<Preferences>> Preferences::create() {
    auto prefs = std::make_shared<Preferences>();
    co_await prefs->reload();
    co_return prefs;
}

QCoro::Task<> Preferences::reload() {
    QSettings settings;
    // Starting from an empty map also drops cached keys that the store no longer holds.
    QVariantMap fresh;
    for (const QString &key : settings.allKeys()) fresh.insert(key, settings.value(key));
    m_cache = fresh;
    co_return;
}

QVariant Preferences::value(const QString &key, const QVariant &fallback) const { return m_cache.value(key, fallback); }
bool Preferences::contains(const QString &key) const { return m_cache.contains(key); }

void Preferences::setValue(const QString &key, const QVariant &value) {
    m_cache.insert(key, value);
    QSettings().setValue(key, value);
}

void Preferences::remove(const QString &key) {
    m_cache.remove(key);
    QSettings().remove(key);
}

} // namespace vesk

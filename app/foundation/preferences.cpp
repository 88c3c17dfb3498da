#include "app/foundation/preferences.h"

#include <QSettings>

namespace vesk {

QCoro::Task<std::shared_ptr<Preferences>> Preferences::create() {
    auto prefs = std::make_shared<Preferences>();
    co_await prefs->reload();
    co_return prefs;
}

// The cache is filled at once: services built beside the store read it in
// their constructors (the stored language among them), before any reload.
Preferences::Preferences(const QString &iniPath)
    : m_settings(iniPath.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {
    fillCache();
}

Preferences::~Preferences() = default;

QCoro::Task<> Preferences::reload() {
    m_settings->sync(); // writes ours, then takes in what changed on disk
    fillCache();
    co_return;
}

void Preferences::fillCache() {
    QVariantMap fresh;
    for (const QString &key : m_settings->allKeys()) fresh.insert(key, m_settings->value(key));
    m_cache = fresh;
}

QVariant Preferences::value(const QString &key, const QVariant &fallback) const { return m_cache.value(key, fallback); }
bool Preferences::contains(const QString &key) const { return m_cache.contains(key); }

void Preferences::setValue(const QString &key, const QVariant &value) {
    m_cache.insert(key, value);
    m_settings->setValue(key, value);
    m_settings->sync();
}

void Preferences::remove(const QString &key) {
    m_cache.remove(key);
    m_settings->remove(key);
    m_settings->sync();
}

std::optional<bool> Preferences::boolValue(const QString &key) const {
    const QVariant v = m_cache.value(key);
    if (!v.isValid() || v.isNull()) return std::nullopt;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString text = v.toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return std::nullopt;
}

std::optional<QString> Preferences::stringValue(const QString &key) const {
    const QVariant v = m_cache.value(key);
    if (!v.isValid() || v.isNull()) return std::nullopt;
    // INI splits unquoted texts at commas; a text read back as a list is joined again.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

std::optional<QStringList> Preferences::stringListValue(const QString &key) const {
    const QVariant v = m_cache.value(key);
    if (!v.isValid() || v.isNull()) return std::nullopt;
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList) return v.toStringList();
    // INI reads a one-entry list back as a plain text.
    return QStringList{v.toString()};
}

} // namespace vesk

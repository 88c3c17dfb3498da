#include "app/foundation/preferences.h"

#include "app/foundation/preferencewriter.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QSettings>

namespace vesk {

QCoro::Task<std::shared_ptr<Preferences>> Preferences::create() {
    auto prefs = std::make_shared<Preferences>();
    co_await prefs->reload();
    co_return prefs;
}

namespace {
QVariantMap readAll(QSettings &settings) {
    QVariantMap values;
    for (const QString &key : settings.allKeys()) values.insert(key, settings.value(key));
    return values;
}
} // namespace

// The cache is filled at once: services built beside the store read it in
// their constructors (the stored language among them), before any reload.
// The file is opened and read on the writer's thread, behind what other
// stores of the process asked to write.
Preferences::Preferences(const QString &iniPath) : m_writer(PreferenceWriter::shared()) {
    m_writer->run([this, iniPath] {
        m_settings = iniPath.isEmpty() ? std::make_shared<QSettings>() : std::make_shared<QSettings>(iniPath, QSettings::IniFormat);
        m_cache = readAll(*m_settings);
    });
}

// The file is let go behind the writes still queued, which finish first.
Preferences::~Preferences() {
    m_writer->post([settings = std::move(m_settings)]() mutable { settings.reset(); });
}

QCoro::Task<> Preferences::reload() {
    auto promise = std::make_shared<QPromise<QVariantMap>>();
    QFuture<QVariantMap> read = promise->future();
    promise->start();
    m_writer->post([settings = m_settings, promise] {
        settings->sync(); // takes in what changed on disk
        promise->addResult(readAll(*settings));
        promise->finish();
    });
    const std::size_t before = m_changesDuringReload.size();
    ++m_reloads;
    QPointer<Preferences> self(this);
    QVariantMap fresh = co_await read;
    if (!self) co_return;
    for (std::size_t i = before; i < m_changesDuringReload.size(); ++i) {
        const Change &c = m_changesDuringReload[i];
        if (c.value) fresh.insert(c.key, *c.value);
        else fresh.remove(c.key);
    }
    m_cache = fresh;
    if (--m_reloads == 0) m_changesDuringReload.clear();
}

QVariant Preferences::value(const QString &key, const QVariant &fallback) const { return m_cache.value(key, fallback); }
bool Preferences::contains(const QString &key) const { return m_cache.contains(key); }

void Preferences::change(const QString &key, std::optional<QVariant> value) {
    if (value) m_cache.insert(key, *value);
    else m_cache.remove(key);
    if (m_reloads > 0) m_changesDuringReload.push_back({key, value});
    m_writer->post([settings = m_settings, key, value] {
        if (value) settings->setValue(key, *value);
        else settings->remove(key);
        settings->sync();
    });
}

void Preferences::setValue(const QString &key, const QVariant &value) { change(key, value); }

void Preferences::remove(const QString &key) { change(key, std::nullopt); }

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

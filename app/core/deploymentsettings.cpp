/*
 * Reads the deployment INI file into string maps, from which the accessors answer without going
 * back to disk. The shared object is made on first use from the default path, or replaced as a
 * whole by loadFrom(). A missing or malformed file is only logged; the maps then stay empty and
 * lookups return their fallbacks.
 */
#include "app/core/deploymentsettings.h"

#include "app/core/logsink.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace vesk {

namespace {
DeploymentSettings *g_settings = nullptr;

// The environment variable wins even if its file does not exist. Otherwise the file beside the
// installation is tried before the system-wide one: for a program in /opt/vesk/bin that is
// /opt/vesk/etc/vesk.conf.
QString defaultPath() {
    const QString env = qEnvironmentVariable("VESK_CONFIG");
    if (!env.isEmpty()) return env;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../etc/vesk.conf");
    if (QFileInfo::exists(beside)) return beside;
    return QStringLiteral("/etc/vesk/vesk.conf");
}
} // namespace

const DeploymentSettings &DeploymentSettings::instance() {
    if (!g_settings) {
        g_settings = new DeploymentSettings();
        g_settings->read(defaultPath());
    }
    return *g_settings;
}

// The old object is deleted here, so a reference taken from instance() before this call must not
// be used after it.
void DeploymentSettings::loadFrom(const QString &path) {
    auto *fresh = new DeploymentSettings();
    fresh->read(path);
    delete g_settings;
    g_settings = fresh;
}

void DeploymentSettings::read(const QString &path) {
    m_path = path;
    if (!QFileInfo(path).isFile()) {
        logMessage(QStringLiteral("Deployment settings file missing: %1").arg(path));
        return;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        logMessage(QStringLiteral("Deployment settings file malformed: %1").arg(path));
        return;
    }
    ini.beginGroup(QStringLiteral("deployment"));
    for (const QString &k : ini.childKeys()) {
        const QVariant v = ini.value(k);
        // QSettings splits unquoted values at commas; join them back.
        m_deployment.insert(k, v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString());
    }
    ini.endGroup();
#ifndef VESK_RELEASE
    // A release build skips this group, so development() then returns an empty string for every
    // key.
    ini.beginGroup(QStringLiteral("development"));
    for (const QString &k : ini.childKeys()) {
        const QVariant v = ini.value(k);
        m_development.insert(k, v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString());
    }
    ini.endGroup();
#endif
    m_loaded = true;
    for (const char *key : {"app_key", "sign_table"}) {
        if (!m_deployment.contains(QLatin1String(key)))
            logMessage(QStringLiteral("Deployment settings %1: missing key %2").arg(path, QLatin1String(key)));
    }
}

QString DeploymentSettings::value(const QString &key, const QString &fallback) const {
    return m_deployment.value(key, fallback);
}

// Entries are separated by '|', trimmed, and dropped when empty: "a | |b" gives a and b.
QStringList DeploymentSettings::list(const QString &key) const {
    QStringList out;
    for (const QString &part : value(key).split(QLatin1Char('|'))) {
        const QString t = part.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

QString DeploymentSettings::development(const QString &key) const { return m_development.value(key); }

// The Base64 decoder skips characters it does not know instead of failing, so the length test is
// what rejects a damaged key. Anything but exactly 32 bytes comes back as an empty array.
QByteArray DeploymentSettings::appKey() const {
    const QByteArray key = QByteArray::fromBase64(value(QStringLiteral("app_key")).toLatin1());
    return key.size() == 32 ? key : QByteArray();
}

} // namespace vesk

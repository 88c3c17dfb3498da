/*
 * Reads the deployment values from an INI file into maps of text and checks the two keys the
 * application needs. load builds an object and read fills it; problems are recorded and logged
 * rather than thrown, so the caller always gets an object back. The accessors work on the maps
 * alone and do not touch the file again.
 */
#include "app/foundation/deploymentsettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSettings>

namespace vesk {

QString DeploymentSettings::defaultPath() {
    const QString env = qEnvironmentVariable("VESK_CONFIG");
    // The variable wins without a check that the file exists, so a wrong path is reported by read
    // instead of being passed over for another file.
    if (!env.isEmpty()) return env;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../etc/vesk.conf");
    if (QFileInfo::exists(beside)) return beside;
    return QStringLiteral("/etc/vesk/vesk.conf");
}

DeploymentSettings DeploymentSettings::load(const QString &path) {
    DeploymentSettings settings;
    settings.read(path);
    return settings;
}

void DeploymentSettings::read(const QString &path) {
    m_path = path;
    // Checked separately because QSettings takes a missing file for an empty one without an error.
    if (!QFileInfo(path).isFile()) {
        reportProblem(QStringLiteral("Deployment settings file %1 is missing (needed keys: app_key, sign_table)").arg(path));
        return;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        reportProblem(QStringLiteral("Deployment settings file %1 is malformed (needed keys: app_key, sign_table)").arg(path));
        return;
    }
    ini.beginGroup(QStringLiteral("deployment"));
    for (const QString &k : ini.childKeys()) {
        const QVariant v = ini.value(k);
        // QSettings splits unquoted values at commas; join them back.
        m_deployment.insert(k, v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString());
    }
    // The group has to be closed before the next one opens, or the second would be looked up
    // inside "deployment".
    ini.endGroup();
#ifndef VESK_RELEASE
    ini.beginGroup(QStringLiteral("development"));
    for (const QString &k : ini.childKeys()) {
        const QVariant v = ini.value(k);
        m_development.insert(k, v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString());
    }
    ini.endGroup();
#endif
    // Means that the file was read, not that its keys are usable; those are checked next, from the
    // filled map.
    m_loaded = true;
    // The values themselves never appear in a message, only the key names.
    QStringList problems;
    // Each key adds at most one problem, and all of them go into a single message.
    if (!m_deployment.contains(QStringLiteral("app_key")))
        problems << QStringLiteral("missing key app_key");
    else if (appKey().isEmpty())
        problems << QStringLiteral("key app_key is not the Base64 text of 32 bytes");
    if (!m_deployment.contains(QStringLiteral("sign_table")))
        problems << QStringLiteral("missing key sign_table");
    else if (signTable().length() != 11)
        problems << QStringLiteral("key sign_table does not hold 11 characters");
    if (!problems.isEmpty())
        reportProblem(QStringLiteral("Deployment settings file %1: %2").arg(path, problems.join(QStringLiteral("; "))));
}

void DeploymentSettings::reportProblem(const QString &line) {
    // Said once per file, before any logger may exist and also in a release
    // build: without these values nothing secure works.
    m_problem = line;
    qWarning().noquote() << line;
}

QString DeploymentSettings::value(const QString &key, const QString &fallback) const {
    return m_deployment.value(key, fallback);
}

QStringList DeploymentSettings::list(const QString &key) const {
    QStringList out;
    for (const QString &part : value(key).split(QLatin1Char('|'))) {
        const QString t = part.trimmed();
        // Blank parts are dropped: "a| b ||c" gives "a", "b" and "c".
        if (!t.isEmpty()) out << t;
    }
    return out;
}

QString DeploymentSettings::development(const QString &key) const { return m_development.value(key); }

QByteArray DeploymentSettings::appKey() const {
    const QString text = value(QStringLiteral("app_key"));
    // 32 bytes make 44 Base64 characters, the last one padding. The length alone is not enough,
    // since 44 characters can also hold 31 or 33 bytes, so the decoded size is checked too.
    // Without the abort option, characters outside the alphabet would be skipped silently. A
    // failure of any check gives an empty key.
    if (text.length() != 44) return {};
    auto key = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    return key && key.decoded.size() == 32 ? key.decoded : QByteArray();
}

} // namespace vesk

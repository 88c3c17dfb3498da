/*
 * Builds the helper's settings in layers: built-in paths first, then non-empty values from the ini
 * file, then bare names completed with a folder. load picks the file and loadFrom does the rest,
 * so a path that is no regular file leaves the built-in values in force.
 */
#include "runner/helpersettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace vesk {

namespace {
// The same search as the application library's deployment settings.
QString configPath() {
    // A set variable wins without a check that the file exists; loadFrom copes with a missing one.
    const QString env = qEnvironmentVariable("VESK_CONFIG");
    if (!env.isEmpty()) return env;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../etc/vesk.conf");
    if (QFileInfo::exists(beside)) return beside;
    return QStringLiteral("/etc/vesk/vesk.conf");
}

bool isBareName(const QString &value) { return !value.isEmpty() && !value.contains(QLatin1Char('/')); }

QString runtimeDir() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? QDir::tempPath() : dir;
}
} // namespace

HelperSettings HelperSettings::load() { return loadFrom(configPath()); }

HelperSettings HelperSettings::loadFrom(const QString &path) {
    HelperSettings s;
    s.socketPath = QStringLiteral("/run/vesk/com.lumoviq.app.helper.sock");
    s.helperPath = QStringLiteral("/usr/libexec/vesk/com.lumoviq.app.helper");
    s.installerPath = QStringLiteral("/usr/libexec/vesk/vesk-helper-install");
    if (QFileInfo(path).isFile()) {
        QSettings ini(path, QSettings::IniFormat);
        auto text = [&ini](const char *key, const QString &fallback) {
            const QVariant v = ini.value(QLatin1String(key));
            // QSettings splits an unquoted value at commas, so /run/a,b arrives as a list of two
            // and is joined back into one path.
            const QString t = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
            return t.isEmpty() ? fallback : t;
        };
        ini.beginGroup(QStringLiteral("deployment"));
        s.socketPath = text("helper_socket", s.socketPath);
        s.helperPath = text("helper_path", s.helperPath);
        s.installerPath = text("helper_installer", s.installerPath);
        ini.endGroup();
#ifndef VESK_RELEASE
        ini.beginGroup(QStringLiteral("development"));
        // Nothing but the exact text "true" counts. With VESK_RELEASE defined this block is absent
        // and allowUserPeer stays false.
        s.allowUserPeer = text("helper_allow_user_peer", {}) == QLatin1String("true");
        ini.endGroup();
#endif
    }
    // Done last so that configured names are covered; the built-in paths contain slashes and pass
    // through unchanged.
    if (isBareName(s.socketPath)) s.socketPath = runtimeDir() + QLatin1Char('/') + s.socketPath;
    if (isBareName(s.helperPath)) s.helperPath = QCoreApplication::applicationDirPath() + QLatin1Char('/') + s.helperPath;
    return s;
}

} // namespace vesk

/*
 * Derives a test's settings file from the development one by editing its text, so that settings
 * not named here carry over as they are.
 */
#include "support/devconfig.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace vesk::test {

QString writeTestDeploymentSettings(const QString &dir, const QString &builtinHosts) {
    const QString source = qEnvironmentVariable("VESK_SOURCE_DIR");
    QFile dev(source + QStringLiteral("/config/vesk.dev.conf"));
    if (!dev.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(dev.readAll());
    // (?m) lets ^ and $ match at each line, so the whole setting is replaced, whatever its old
    // value.
    text.replace(QRegularExpression(QStringLiteral("(?m)^builtin_hosts = .*$")), QStringLiteral("builtin_hosts = \"%1\"").arg(builtinHosts));
    text.replace(QRegularExpression(QStringLiteral("(?m)^channel_hosts = .*$")), QStringLiteral("channel_hosts = \"\""));
    text.replace(QRegularExpression(QStringLiteral("(?m)^fallback_pages = .*$")), QStringLiteral("fallback_pages = \"\""));
    // The file lies in config/, so a leading "../ means the source folder: with /src as the
    // source, "../a" becomes "/src/a".
    text.replace(QStringLiteral("\"../"), QStringLiteral("\"%1/").arg(source));
    const QString path = QDir(dir).filePath(QStringLiteral("vesk.conf"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) return {};
    return path;
}

} // namespace vesk::test

/*
 * Finds which URL schemes the desktop can open by scanning desktop entries and mimeapps lists, and
 * opens URLs through QDesktopServices. canLaunch() rescans the folders on each call with a
 * non-empty scheme, so newly installed applications count. launch() does not consult that scan.
 */
#include "platform/urllauncher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

namespace vesk {

namespace {

void collectFromFile(const QString &path, QSet<QString> &out) {
    QFile f(path);
    // A folder without a mimeapps.list is normal; it adds nothing.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    static const QRegularExpression handler(QStringLiteral("x-scheme-handler/([A-Za-z][A-Za-z0-9+.-]*)"));
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // A desktop entry's MimeType line or a mimeapps association line.
        if (!line.startsWith(QLatin1String("MimeType=")) && !line.startsWith(QLatin1String("x-scheme-handler/"))) continue;
        if (line.startsWith(QLatin1String("x-scheme-handler/")) && line.endsWith(QLatin1Char('='))) continue; // removed association
        // One line can name several:
        // "MimeType=text/html;x-scheme-handler/HTTP;x-scheme-handler/mailto;" adds "http" and
        // "mailto".
        auto it = handler.globalMatch(line);
        while (it.hasNext()) out.insert(it.next().captured(1).toLower());
    }
}
} // namespace

QStringList DesktopUrlLauncher::handledSchemes() {
    QSet<QString> schemes;
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString &dir : std::as_const(dirs)) {
        const QDir d(dir);
        for (const QString &name : d.entryList({QStringLiteral("*.desktop")}, QDir::Files))
            collectFromFile(d.filePath(name), schemes);
        collectFromFile(d.filePath(QStringLiteral("mimeapps.list")), schemes);
    }
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        collectFromFile(QDir(dir).filePath(QStringLiteral("mimeapps.list")), schemes);
    // The set drops schemes declared by several applications; sorting makes the result independent
    // of hash order.
    QStringList out(schemes.begin(), schemes.end());
    out.sort();
    return out;
}

QCoro::Task<bool> DesktopUrlLauncher::canLaunch(const QUrl &url) {
    // Collected schemes are lower case, so the lookup must be too.
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty()) co_return false;
    co_return handledSchemes().contains(scheme);
}

QCoro::Task<bool> DesktopUrlLauncher::launch(const QUrl &url) { co_return QDesktopServices::openUrl(url); }

} // namespace vesk

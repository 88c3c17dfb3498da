/*
 * Accepts only http and https URLs and, with VESK_AUTOMATION defined, logs each launch to m_path
 * instead of opening it; another scheme or a file that cannot be opened gives false.
 */
#include "app/shell/recordingurllauncher.h"

#ifdef VESK_AUTOMATION
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk {

namespace {
bool web(const QUrl &url) { return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"); }
} // namespace

QCoro::Task<bool> RecordingUrlLauncher::canLaunch(const QUrl &url) { co_return web(url); }

QCoro::Task<bool> RecordingUrlLauncher::launch(const QUrl &url) {
    if (!web(url)) co_return false;
    QFile file(m_path);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly)) co_return false;
    // Compact JSON contains no raw line break, so one line of the file is one launch.
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}}).toJson(QJsonDocument::Compact) + '\n');
    co_return true;
}

} // namespace vesk
#endif

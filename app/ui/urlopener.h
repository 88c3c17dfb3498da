#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vesk {

class AppRouter;

// Where an address came from. Only addresses of the application and of the
// backend's configuration get identity values filled in; addresses from
// outside (links, notification payloads, clipboard) are opened externally
// only when they are http(s).
enum class UrlOrigin { App, Config, Outside };

struct OpenUrlOptions {
    bool raw = false;
    AppRouter *context = nullptr; // else the root router
    QVariantMap params;
    std::optional<QString> type; // analytics event, "launch_url" when absent
    UrlOrigin origin = UrlOrigin::App;
};

QCoro::Task<bool> canOpenUrl(const QString &url, bool raw = false, UrlOrigin origin = UrlOrigin::App);
QCoro::Task<bool> launchAndLog(const QString &url, const OpenUrlOptions &options = {});
QCoro::Task<> openUrl(const QString &url, OpenUrlOptions options = {});

// The "url" analytics value: scheme, "://", host, a port other than 443,
// 80 or 0, and the path; never the query or fragment.
QString urlForAnalytics(const QString &url);

} // namespace vesk

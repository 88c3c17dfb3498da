#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vesk {

class AppRouter;
enum class UrlOrigin;

struct OpenRouteOptions {
    std::optional<QVariantMap> query; // none: not given
    bool go = false;      // replace the whole navigation stack
    bool replace = false; // replace the current page
    bool fallbackToLink = true;
    // Where the route text came from; decides what a link fall-back may do.
    UrlOrigin origin{};
};

// Opens a page, dialog or link by a route name in any of its spellings.
QCoro::Task<> openRoute(const QString &route, AppRouter *context, OpenRouteOptions options = {});
// Starts openRoute without waiting (taps, deep-link pushes).
void startOpenRoute(const QString &route, AppRouter *context, OpenRouteOptions options = {});

// The page routes openRoute navigates to by name.
const QStringList &pageRouteNames();

} // namespace vesk

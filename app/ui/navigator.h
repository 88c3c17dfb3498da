#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace vesk {

// Where an address came from. Only addresses of the application and of the
// backend's configuration get identity values filled in; addresses from
// outside (links, notification payloads, clipboard) are opened externally
// only when they are http(s).
enum class UrlOrigin { App, Config, Outside };

struct OpenRouteOptions {
    std::optional<QVariantMap> query; // none: not given
    // Arguments handed to a page as they are (lists, maps, objects, "prev"):
    // only the application's own code sets them, never a link.
    std::optional<QVariantMap> extra;
    bool go = false;      // replace the whole navigation stack
    bool replace = false; // replace the current page
    bool fallbackToLink = true;
    // Where the route text came from; decides what a link fall-back may do.
    UrlOrigin origin{};
};

// The window's navigation as the layers below the shell use it: pages,
// dialogs and links opened by a route name in any of its spellings.
class Navigator {
public:
    virtual ~Navigator() = default;
    // Whether a view shows the pages (the navigator has a mounted context).
    virtual bool mounted() const = 0;
    // True at once when mounted; otherwise true as soon as a view mounts,
    // false when none did within the bound.
    virtual QCoro::Task<bool> whenMounted(std::chrono::milliseconds bound) const = 0;
    virtual QCoro::Task<> openRoute(QString route, OpenRouteOptions options = {}) = 0;
    // openRoute without waiting (taps, link pushes).
    virtual void startOpenRoute(QString route, OpenRouteOptions options = {}) = 0;
    // Closes the top page when there is one below it.
    virtual bool pop() = 0;
    // The route name of the page shown now.
    virtual QString currentName() const = 0;
};

} // namespace vesk

#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <vector>

namespace vesk {

struct RouteEntry {
    QString path;   // "/init", "/home", "/", "/store" ...
    QString name;   // empty for the unnamed "/home"
    QString parent; // name of the route this one is a child of
};

// The fixed table of named routes.
class RouteTable {
public:
    RouteTable();

    const std::vector<RouteEntry> &entries() const { return m_entries; }
    // Names of the pages under "home", in table order.
    const QStringList &childNames() const { return m_children; }
    const RouteEntry *byName(const QString &name) const;
    // The chain of routes a path matches, outermost first; empty when none.
    std::vector<const RouteEntry *> match(const QString &path) const;

private:
    std::vector<RouteEntry> m_entries;
    QStringList m_children;
};

// True when an extra carries the initialised mark {"initialized": true}.
bool hasInitialisedMark(const QVariant &extra);
QVariantMap initialisedMark();

// The global redirect, run before every navigation's own redirects.
std::optional<QString> routeGuard(const QUrl &location, const QVariant &extra, bool initialised);
// The per-route redirect of a route (none when it stays).
std::optional<QString> routeRedirectFor(const QString &routeName, const QVariant &extra, bool initialised, bool signedIn);

} // namespace vesk

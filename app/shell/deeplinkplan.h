#pragma once
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vesk {

// One "push" of a link: a route name and the link's parameters given for it
// ("<route>-<name>=value").
struct DeepLinkPush {
    QString route;
    QVariantMap params;
};

// What a link asks the router to do, read from the link alone.
struct DeepLinkPlan {
    // The location to show: its path (a leading "open", "launch" or
    // "launchapp" segment taken off; "/push" shows home) and that path with
    // the link's query and fragment. None for a push before start-up ended.
    std::optional<QString> path;
    QString target;
    QList<DeepLinkPush> pushes;
};

// The plan of a link text for this version: a "min_version" above it or a
// "max_version" below it replaces the link by its "fallback" (default "/").
DeepLinkPlan planDeepLink(const QString &text, const QString &version, bool initialized);

} // namespace vesk

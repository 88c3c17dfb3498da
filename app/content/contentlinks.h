#pragma once
#include "app/content/contentscreendeps.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

namespace vesk {

// A link of a content feed, opened through the URL-opening rules with its
// analytics event: the feed may name any address, so identity values are
// filled only into the service's own.
void openFeedLink(const ContentScreenDeps &deps, const QString &link, const QString &event, const QVariantMap &params = {});
// The address a configuration value holds ("faq_link", "top_sites"), opened
// with its analytics event.
void openConfiguredLink(const ContentScreenDeps &deps, const QString &key, const QString &event);
// Whether that address can be opened at all.
QCoro::Task<bool> canOpenConfiguredLink(const ContentScreenDeps &deps, const QString &key);

} // namespace vesk

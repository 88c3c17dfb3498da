#pragma once
#include "app/ui/navigator.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace vesk {

class ConfigValues;
class HostState;

// Where the relative addresses of fetched web content (advertisements,
// recommended sites, questions) point: the official web site and the
// backend's web-content proxy.
struct WebContentBases {
    // "scheme://host/" of the configured "official_web_domain"; none when it
    // is not configured or names no host.
    std::optional<QString> official;
    // The chosen backend host followed by "/proxy/web-content/".
    QString content;
    // The current language as the proxy's paths spell it ("zh-hans").
    QString language;

    static WebContentBases of(const ConfigValues &config, const HostState &hosts, const QString &language);
    // The proxy's base of the current language: content, language, "/".
    QString contentOfLanguage() const { return content + language + QLatin1Char('/'); }
};

struct RewriteOptions {
    bool html = false;         // rewrite inside href/src attributes instead of a whole address
    bool allowOfficial = true; // "/" and "internal:" may point at the official web site
};

// Makes the relative addresses of fetched web content absolute. Plain mode
// reduces the text to its plain text and rewrites a leading "/" or
// "internal:"; HTML mode rewrites the attributes href="/", href="internal:",
// src="/" (always the proxy) and src="internal:" (always the proxy's
// language folder). A value that is no text comes back as its text form;
// an absent value stays absent.
std::optional<QString> rewriteWebContent(const QVariant &value, const WebContentBases &bases, RewriteOptions options = {});

// rewriteWebContent of one key of an item, in place; an absent key stays
// absent.
void rewriteWebContentField(QVariantMap &item, const QString &key, const WebContentBases &bases, RewriteOptions options = {});

// How an address from web content may be opened. Identity values (the
// user's token among them) are filled only into addresses of our own: the
// official web site, the backend host, or a route name without a host.
// Anything else is opened as it stands, like a link from outside.
UrlOrigin webContentLinkOrigin(const QString &link, const WebContentBases &bases);

} // namespace vesk

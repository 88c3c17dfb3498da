/*
 * Turns relative addresses in fetched content into absolute ones and classifies links by where
 * they lead. The bases are computed once from the configuration, the chosen host and the language,
 * then passed to the rewriting and to the link check, so both judge by the same hosts. They are a
 * snapshot and must be built again after any of these inputs changes.
 */
#include "app/backend/webcontent.h"

#include "app/backend/hoststate.h"
#include "app/foundation/configvalues.h"

#include <QTextDocumentFragment>
#include <QUrl>

namespace vesk {

namespace {

const QString kProxy = QStringLiteral("/proxy/web-content/");
const QString kInternal = QStringLiteral("internal:");

std::optional<QString> officialBase(const ConfigValues &config) {
    const std::optional<QString> domain = config.value(QStringLiteral("official_web_domain"));
    if (!domain || domain->isEmpty()) return std::nullopt;
    const QUrl url(*domain);
    // Without a scheme and a host the value cannot stand in front of a path.
    if (url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char('/');
}

QString urlHost(const QString &address) { return QUrl(address).host().toLower(); }

} // namespace

WebContentBases WebContentBases::of(const ConfigValues &config, const HostState &hosts, const QString &language) {
    WebContentBases bases;
    bases.official = officialBase(config);
    QString host = hosts.apiHost();
    while (host.endsWith(QLatin1Char('/'))) host.chop(1);
    // Trailing slashes of the host are cut first because the proxy path starts with its own.
    bases.content = host + kProxy;
    bases.language = QString(language).replace(QLatin1Char('_'), QLatin1Char('-'));
    return bases;
}

std::optional<QString> rewriteWebContent(const QVariant &value, const WebContentBases &bases, RewriteOptions options) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    QString text = value.toString();
    const bool official = options.allowOfficial && bases.official.has_value();
    const QString rootBase = official ? *bases.official : bases.content;
    // Without an official site "internal:" needs the language folder, whereas "/" goes to the
    // proxy's root.
    const QString internalBase = official ? *bases.official : bases.contentOfLanguage();
    if (options.html) {
        // Exactly these attribute spellings, as the feeds write them.
        text.replace(QStringLiteral("href=\"/"), QStringLiteral("href=\"") + rootBase);
        text.replace(QStringLiteral("href=\"internal:"), QStringLiteral("href=\"") + internalBase);
        text.replace(QStringLiteral("src=\"/"), QStringLiteral("src=\"") + bases.content);
        text.replace(QStringLiteral("src=\"internal:"), QStringLiteral("src=\"") + bases.contentOfLanguage());
        return text;
    }
    // Only the text of the markup is an address; nothing is loaded here.
    text = QTextDocumentFragment::fromHtml(text).toPlainText();
    // The base already ends in a slash, so the leading one is dropped: "/vip" on the proxy becomes
    // host + "/proxy/web-content/vip". For the language "zh-hans", "internal:help" ends in
    // "zh-hans/help".
    if (text.startsWith(QLatin1Char('/'))) return rootBase + text.mid(1);
    if (text.startsWith(kInternal)) return internalBase + text.mid(kInternal.size());
    return text;
}

void rewriteWebContentField(QVariantMap &item, const QString &key, const WebContentBases &bases, RewriteOptions options) {
    const auto it = item.find(key);
    if (it == item.end()) return;
    // A null value yields no result and stays in the item as it was.
    if (const std::optional<QString> rewritten = rewriteWebContent(*it, bases, options)) *it = *rewritten;
}

UrlOrigin webContentLinkOrigin(const QString &link, const WebContentBases &bases) {
    const QUrl url(link, QUrl::TolerantMode);
    const QString host = url.host().toLower();
    // A route name ("storeVip", "#share") opens a screen of the application.
    if (url.scheme().isEmpty() && host.isEmpty()) return UrlOrigin::Config;
    // An address with a scheme but no host, such as "mailto:someone", is no route name and counts
    // as outside.
    if (host.isEmpty()) return UrlOrigin::Outside;
    if (bases.official && host == urlHost(*bases.official)) return UrlOrigin::Config;
    // The host is known to be non-empty here, so a proxy base without a host cannot match by two
    // empty names being equal.
    if (host == urlHost(bases.content)) return UrlOrigin::Config;
    return UrlOrigin::Outside;
}

} // namespace vesk

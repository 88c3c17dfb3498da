/*
 * Turns a feed and a language into a backend request, and the answer into a list of maps.
 * fetchWebFeed() drives the rest: webFeedPath() gives the address, webFeedItems() reads the "data"
 * text, and a 404 can lead to one more request with the raw language code. Nothing is kept between
 * calls.
 */
#include "app/backend/webcontentfeeds.h"

#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/foundation/awaitnamed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace vesk {

namespace {

QString kindPath(WebFeed feed) {
    switch (feed) {
    case WebFeed::Ads: return QStringLiteral("/api/ads/feed");
    case WebFeed::Faq: return QStringLiteral("/api/faq/feed");
    case WebFeed::TopSites: return QStringLiteral("/api/top-sites/feed");
    }
    return {};
}

// "^\[.*\]$" as ECMAScript reads it: the whole text, "." stopping at every
// line terminator, "$" only at the very end.
bool isOneLineList(const QString &text) {
    // Valid JSON spread over several lines, or with a space or newline outside the brackets, is
    // refused here before the parser sees it.
    if (!text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']'))) return false;
    for (const QChar c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029)) return false;
    return true;
}

// The number 404, not a text that reads so.
bool isNumber404(const QVariant &code) {
    // A number from JSON can arrive as an integer or a double, so these types are compared as
    // doubles; a string "404" ends in the default branch.
    switch (code.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: return code.toDouble() == 404.0;
    default: return false;
    }
}

} // namespace

QString webFeedKind(WebFeed feed) {
    switch (feed) {
    case WebFeed::Ads: return QStringLiteral("ads");
    case WebFeed::Faq: return QStringLiteral("faq");
    case WebFeed::TopSites: return QStringLiteral("top_sites");
    }
    return {};
}

QString webFeedPath(WebFeed feed, const QString &language, bool hyphenated) {
    // replace() changes its string in place, so it works on a copy: "pt_BR" becomes "pt-BR", and
    // the caller's code stays raw.
    const QString lang = hyphenated ? QString(language).replace(QLatin1Char('_'), QLatin1Char('-')) : language;
    return QStringLiteral("/proxy/web-content/") + lang + kindPath(feed);
}

// An empty result can mean "[]" as well as unusable data; callers can't tell them apart.
QVariantList webFeedItems(const QVariant &data) {
    if (data.typeId() != QMetaType::QString) return {};
    const QString text = data.toString();
    if (!isOneLineList(text)) return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
    QVariantList items;
    for (const QJsonValue &item : doc.array()) {
        // One entry that is no object spoils the list as a whole.
        if (!item.isObject()) return {};
        items << item.toObject().toVariantMap();
    }
    return items;
}

QCoro::Task<QVariantList> fetchWebFeed(ApiClient &api, WebFeed feed, QString language, bool hyphenated) {
    GetOptions options;
    options.sign = false;
    VESK_AWAIT_AS(const ApiResult result, api.sendGetRequest(webFeedPath(feed, language, hyphenated), options));
    const auto error = result.constFind(QStringLiteral("error"));
    // The mere presence of the "error" key decides, whatever its value.
    if (error == result.constEnd()) co_return webFeedItems(result.value(QStringLiteral("data")));
    const bool notFound = isNumber404(error->toMap().value(QStringLiteral("code")));
    // Without "_" both spellings give the same path, so asking again would be pointless. The
    // second call passes hyphenated as false, which keeps it from repeating itself: "pt-BR"
    // answers 404, "pt_BR" is asked, and a further 404 throws.
    if (hyphenated && notFound && language.contains(QLatin1Char('_'))) {
        VESK_AWAIT_AS(const QVariantList raw, fetchWebFeed(api, feed, language, false));
        co_return raw;
    }
    throw ApiError(*error);
}

} // namespace vesk

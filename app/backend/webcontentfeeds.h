#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace vesk {

class ApiClient;

// The backend's three content feeds, one list per language, fetched unsigned
// through its web-content proxy.
enum class WebFeed { Ads, Faq, TopSites };

// The freshness kind of a feed: "ads", "faq" or "top_sites".
QString webFeedKind(WebFeed feed);
// "/proxy/web-content/<language>/api/<kind>/feed"; hyphenated turns every
// "_" of the language code into "-".
QString webFeedPath(WebFeed feed, const QString &language, bool hyphenated);
// The items of a feed answer's "data": a text holding a JSON list of objects
// on one line, from "[" to "]". Anything else gives no items.
QVariantList webFeedItems(const QVariant &data);

// One feed's items (maps from text keys to values). A 404 on the hyphenated
// path of a language code with "_" is asked once more with the raw code.
// Throws ApiError for any other error answer, transport failures included.
QCoro::Task<QVariantList> fetchWebFeed(ApiClient &api, WebFeed feed, QString language, bool hyphenated = true);

inline QCoro::Task<QVariantList> fetchAdsFeed(ApiClient &api, QString language, bool hyphenated = true) {
    return fetchWebFeed(api, WebFeed::Ads, std::move(language), hyphenated);
}
inline QCoro::Task<QVariantList> fetchFaqFeed(ApiClient &api, QString language, bool hyphenated = true) {
    return fetchWebFeed(api, WebFeed::Faq, std::move(language), hyphenated);
}
inline QCoro::Task<QVariantList> fetchTopSitesFeed(ApiClient &api, QString language, bool hyphenated = true) {
    return fetchWebFeed(api, WebFeed::TopSites, std::move(language), hyphenated);
}

} // namespace vesk

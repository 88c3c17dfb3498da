// Fetched web content: relative addresses made absolute, how its links may
// be opened, and the three feeds over the simulated backend's proxy.
#include "app/backend/apierror.h"
#include "app/backend/webcontent.h"
#include "app/backend/webcontentfeeds.h"
#include "support/backendtest.h"

#include <QJsonArray>

using namespace vesk;
using namespace vesk::test;

namespace {

// Leaving the official address unset stands for a configuration without a site. Both addresses end
// in a slash, so a rewritten path joins them without its own leading slash, and the language is
// already in the hyphenated form used in folder names.
WebContentBases bases(bool official = true) {
    WebContentBases b;
    if (official) b.official = QStringLiteral("https://www.vesk.test/");
    b.content = QStringLiteral("https://api.vesk.test:8443/proxy/web-content/");
    b.language = QStringLiteral("zh-hans");
    return b;
}

// The site is used when it is both known and allowed, otherwise the proxy. The language folder is
// added only for "internal:" addresses on the proxy: "internal:faq" becomes "/faq" on the site but
// "zh-hans/faq" below the proxy's base, while a plain "/offers" gets no folder on either.
TEST(WebContent, RelativeAddressesPointAtTheOfficialSiteOrTheProxy) {
    struct Case {
        const char *what;
        QVariant value;
        RewriteOptions options;
        bool official;
        std::optional<QString> expected;
    } cases[] = {
        {"a path on the official site", QStringLiteral("/offers/launch"), {}, true, QStringLiteral("https://www.vesk.test/offers/launch")},
        {"a path on the proxy when the site is not allowed", QStringLiteral("/images/a.png"), {.html = false, .allowOfficial = false}, true,
         QStringLiteral("https://api.vesk.test:8443/proxy/web-content/images/a.png")},
        {"a path on the proxy without a site", QStringLiteral("/offers"), {}, false, QStringLiteral("https://api.vesk.test:8443/proxy/web-content/offers")},
        {"internal on the site", QStringLiteral("internal:faq"), {}, true, QStringLiteral("https://www.vesk.test/faq")},
        {"internal in the proxy's language folder", QStringLiteral("internal:faq"), {}, false,
         QStringLiteral("https://api.vesk.test:8443/proxy/web-content/zh-hans/faq")},
        {"markup reduced to its text first", QStringLiteral("<p>/x</p>"), {}, true, QStringLiteral("https://www.vesk.test/x")},
        {"a route name stays", QStringLiteral("storeVip"), {}, true, QStringLiteral("storeVip")},
        {"an absolute address stays", QStringLiteral("https://a.example/c"), {}, true, QStringLiteral("https://a.example/c")},
        {"no text: its text form", QVariant(5), {}, true, QStringLiteral("5")},
        {"absent stays absent", QVariant(), {}, true, std::nullopt},
        {"attributes in HTML mode",
         QStringLiteral("<a href=\"/x\"><img src=\"/i.png\"></a><a href=\"internal:y\"><img src=\"internal:j.png\"></a><a href='/q'>"),
         {.html = true, .allowOfficial = true}, true,
         QStringLiteral("<a href=\"https://www.vesk.test/x\"><img src=\"https://api.vesk.test:8443/proxy/web-content/i.png\"></a>"
                        "<a href=\"https://www.vesk.test/y\"><img src=\"https://api.vesk.test:8443/proxy/web-content/zh-hans/j.png\"></a>"
                        "<a href='/q'>")},
        {"HTML mode without the site", QStringLiteral("<a href=\"internal:y\">"), {.html = true, .allowOfficial = false}, true,
         QStringLiteral("<a href=\"https://api.vesk.test:8443/proxy/web-content/zh-hans/y\">")},
    };
    // In the HTML rows the attribute matters as well: a link goes to the site, but an image source
    // goes to the proxy even where the site is allowed. Only double-quoted attributes are
    // rewritten, so href='/q' comes back unchanged.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The result is optional, which keeps an absent value apart from an empty text. A number
        // is not absent: 5 comes back as "5".
        EXPECT_EQ(rewriteWebContent(c.value, bases(c.official), c.options), c.expected);
    }
}

TEST(WebContent, BasesComeFromTheConfigurationTheHostAndTheLanguage) {
    TestRoot world;
    // The host is given with a trailing slash, and the expected content address has just one slash
    // before "proxy".
    world.useHost(QStringLiteral("https://api.vesk.test:8443/"));
    const struct {
        const char *domain;
        std::optional<QString> official;
    } cases[] = {
        {"https://www.vesk.test:444/path?q", QStringLiteral("https://www.vesk.test/")},
        {"www.vesk.test", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.domain);
        world->config.apply({{"const", QVariantMap{{"kv", QVariantMap{{"official_web_domain", QString::fromLatin1(c.domain)}}}}}});
        // The language goes in with an underscore, as the application names it, and comes out
        // hyphenated in the folder: "zh_hans" gives "zh-hans/".
        const WebContentBases b = WebContentBases::of(world->config, world->hosts, QStringLiteral("zh_hans"));
        // Only scheme and host name survive: port 444, the path and the query are dropped. A
        // domain without a scheme gives no site at all, just as an empty one does.
        EXPECT_EQ(b.official, c.official);
        EXPECT_EQ(b.content, QStringLiteral("https://api.vesk.test:8443/proxy/web-content/"));
        EXPECT_EQ(b.contentOfLanguage(), QStringLiteral("https://api.vesk.test:8443/proxy/web-content/zh-hans/"));
    }
}

TEST(WebContent, IdentityValuesGoOnlyIntoOurOwnAddresses) {
    const struct {
        const char *link;
        UrlOrigin origin;
    } cases[] = {
        {"storeVip", UrlOrigin::Config},
        {"#share", UrlOrigin::Config},
        {"https://www.vesk.test/offers?t={{token}}", UrlOrigin::Config},
        {"https://API.vesk.test:8443/x", UrlOrigin::Config},
        {"https://evil.example/?t={{token}}", UrlOrigin::Outside},
        {"https://www.vesk.test.evil.example/", UrlOrigin::Outside},
        {"mailto:someone@example.com", UrlOrigin::Outside},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(webContentLinkOrigin(QString::fromLatin1(c.link), bases()), c.origin);
    }
}

// A feed is taken whole or not at all: one entry that is no object empties the result, even with a
// good entry before it. A line break refuses the text wherever it stands, also after the closing
// bracket, and U+2028 counts as one. An empty result therefore does not tell a refused feed from
// an empty list.
TEST(WebContentFeeds, OnlyAOneLineListOfObjectsIsAFeed) {
    const struct {
        const char *what;
        QVariant data;
        int items;
    } cases[] = {
        {"a list", QStringLiteral("[{\"title\":\"a\"},{\"title\":\"b\"}]"), 2},
        {"an empty list", QStringLiteral("[]"), 0},
        {"a line break inside", QStringLiteral("[{\"title\":\"a\"},\n{\"title\":\"b\"}]"), 0},
        {"a carriage return inside", QStringLiteral("[{\"title\":\"a\"}\r]"), 0},
        {"a line separator inside", QStringLiteral("[{\"title\":\"a\"}") + QChar(0x2028) + QStringLiteral("]"), 0},
        {"a line break at the end", QStringLiteral("[{\"title\":\"a\"}]\n"), 0},
        {"not JSON", QStringLiteral("[nope]"), 0},
        {"an entry that is no object", QStringLiteral("[{\"title\":\"a\"},3]"), 0},
        {"an object", QStringLiteral("{\"title\":\"a\"}"), 0},
        {"no text", QVariant(QVariantList{QVariantMap{{"title", "a"}}}), 0},
        {"absent", QVariant(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(webFeedItems(c.data).size(), c.items);
    }
    // The last argument chooses the spelling of the language folder: hyphenated when true, as
    // given when false. The feed's own name is hyphenated in the path but has an underscore in its
    // kind.
    EXPECT_EQ(webFeedPath(WebFeed::TopSites, QStringLiteral("zh_hans"), true), QStringLiteral("/proxy/web-content/zh-hans/api/top-sites/feed"));
    EXPECT_EQ(webFeedPath(WebFeed::Faq, QStringLiteral("zh_hans"), false), QStringLiteral("/proxy/web-content/zh_hans/api/faq/feed"));
    EXPECT_EQ(webFeedKind(WebFeed::TopSites), QStringLiteral("top_sites"));
}

class FeedFetch : public BackendTest {
protected:
    // Keeps the order of arrival, which the tests compare to see which spelling was tried first.
    // Other requests of the running application are left out, and the query is cut off so that
    // only paths are compared.
    QStringList feedTargets() const {
        QStringList out;
        for (const auto &r : sim->requests())
            if (r.target.startsWith(QStringLiteral("/proxy/web-content/"))) out << r.target.section(QLatin1Char('?'), 0, 0);
        return out;
    }
    // Looks at the full target, query included, because that is where a signature would stand.
    bool anySigned() const {
        for (const auto &r : sim->requests())
            if (r.target.startsWith(QStringLiteral("/proxy/web-content/")) && r.target.contains(QStringLiteral("sign="))) return true;
        return false;
    }
};

TEST_F(FeedFetch, AHyphenatedNotFoundIsAskedOnceMoreWithTheRawLanguage) {
    startBackend();
    // The hyphenated folder answers not found for this feed, so the items can only come from the
    // second request, made with the raw "zh_hans".
    const QVariantList items = runTask(fetchAdsFeed(root().api, QStringLiteral("zh_hans")));
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first().toMap().value("title").toString(), QStringLiteral("启动优惠"));
    EXPECT_EQ(feedTargets(), (QStringList{"/proxy/web-content/zh-hans/api/ads/feed", "/proxy/web-content/zh_hans/api/ads/feed"}));
    EXPECT_FALSE(anySigned());

    // The list of requests keeps growing otherwise, and the two from above would be counted for
    // the next feed. "en" has no underscore, so one spelling is all there is to ask for.
    sim->clearRequests();
    const QVariantList faq = runTask(fetchFaqFeed(root().api, QStringLiteral("en")));
    EXPECT_EQ(faq.size(), 6);
    EXPECT_EQ(feedTargets(), QStringList{"/proxy/web-content/en/api/faq/feed"});
}

TEST_F(FeedFetch, OtherFailuresAreThrownWithoutAnotherTry) {
    startBackend();
    struct Case {
        const char *what;
        QString language;
        QString faultPath;
        int status;
        int requests;
    } cases[] = {
        {"a second not found", QStringLiteral("zh_hans"), QStringLiteral("/proxy/web-content/zh_hans/api/top-sites/feed"), 404, 2},
        {"not found for a language without _", QStringLiteral("en"), QStringLiteral("/proxy/web-content/en/api/top-sites/feed"), 404, 1},
        {"a server failure", QStringLiteral("en"), QStringLiteral("/proxy/web-content/en/api/top-sites/feed"), 500, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Faults and recorded requests outlive a case. A fault left over could answer for the next
        // one, and the count would include earlier requests.
        sim->clearFaults();
        sim->clearRequests();
        sim::Fault fault;
        fault.status = c.status;
        // In the first row the fault covers only the raw spelling. The hyphenated one is not found
        // without any fault, which makes two requests before the error is thrown.
        sim->setFault(c.faultPath, fault);
        EXPECT_THROW(runTask(fetchTopSitesFeed(root().api, c.language)), ApiError);
        EXPECT_EQ(feedTargets().size(), c.requests);
    }
}

} // namespace

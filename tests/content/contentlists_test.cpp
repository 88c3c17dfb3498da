// The recommended sites and the FAQ before they reach a screen: the feeds'
// items normalised and filtered for this build, and the refreshes over the
// simulated backend, which keep the earlier lists when they fail.
#include "app/content/contentlists.h"
#include "app/content/faqfeed.h"
#include "app/content/topsitesfeed.h"
#include "adfeed.h"
#include "support/backendtest.h"

#include <QJsonArray>

using namespace vesk;
using namespace vesk::test;

namespace {

// Top sites and FAQ items are first put through their normalising, filtering and matching
// functions with hand-made maps, where no backend is involved. The ContentListsTest cases then
// refresh both lists through the composition root against the simulated backend. They count the
// requests that reached it, to tell a skipped fetch from a failed one, and compare the lists
// before and after a fault. The two feeds differ in their rules: sites are filtered by app and
// channel, questions by app alone and then grouped by category.
QStringList titlesOf(const QVariantList &sites) {
    QStringList out;
    for (const QVariant &s : sites) out << s.toMap().value("title").toString();
    return out;
}

TEST(TopSitesFeed, SitesKeepTheirFirstLinkAndLogosPointAtTheProxy) {
    const QVariantMap site = normaliseTopSite({{"title", "News"},
                                               {"field_logo", "/images/a.png"},
                                               {"field_links", "https://a.example/x|https://b.example"},
                                               {"extra", 7}},
                                              sampleBases());
    // Of the links separated by "|" only the first is kept, and as text, not as a list.
    EXPECT_EQ(site.value("field_links").toString(), QStringLiteral("https://a.example/x"));
    // Logos never come from the official web site.
    EXPECT_EQ(site.value("field_logo").toString(), QStringLiteral("https://api.vesk.test/proxy/web-content/images/a.png"));
    // Keys the normalising does not know pass through unchanged.
    EXPECT_EQ(site.value("extra").toInt(), 7);
    // The two missing fields end up differently: excluded channels become a list holding one empty
    // string, apps an empty list.
    EXPECT_EQ(site.value("field_exclude_channels").toStringList(), QStringList{QString()});
    EXPECT_TRUE(site.value("field_apps").toStringList().isEmpty());
    // A relative link goes to the official web site; a link that is no text stays.
    EXPECT_EQ(normaliseTopSite({{"field_links", "/go|/other"}}, sampleBases()).value("field_links").toString(),
              QStringLiteral("https://www.vesk.test/go"));
    // The number comes back as a number; it is neither split nor turned into text.
    EXPECT_EQ(normaliseTopSite({{"field_links", 12}}, sampleBases()).value("field_links"), QVariant(12));
}

// Channels and apps follow the same rules as for ads: names match in any case and an empty app
// list admits every app. There is no type to check, so a site without a field_type is kept.
TEST(TopSitesFeed, SitesAreFilteredForThisAppAndChannel) {
    const struct {
        const char *what;
        QVariantMap extra;
        bool kept;
    } cases[] = {
        {"a plain site", {}, true},
        {"channel SEO excluded in capitals", {{"field_exclude_channels", "store|SEO"}}, false},
        {"another channel excluded", {{"field_exclude_channels", "store"}}, true},
        {"apps naming this app in capitals", {{"field_apps", "other|VESK"}}, true},
        {"apps naming only another app", {{"field_apps", "other"}}, false},
        {"apps empty", {{"field_apps", ""}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap item{{"title", "s"}, {"field_links", "https://s.example"}};
        // Merges the row's fields over the plain site; a key present in both would take the row's
        // value.
        item.insert(c.extra);
        EXPECT_EQ(fileTopSitesFeed({item}, sampleBases(), QStringLiteral("vesk"), QStringLiteral("seo")).size(), c.kept ? 1 : 0);
    }
}

// The count limits how many leading sites are looked at, not how many logos are found. With 2 the
// second site uses up a place without having a logo, so c.png is not reached and one logo results.
TEST(TopSitesFeed, LeadingLogosArePrecachedUpToTheConfiguredCount) {
    const QVariantList sites{QVariantMap{{"field_logo", "https://img/a.png"}}, QVariantMap{{"title", "no logo"}},
                             QVariantMap{{"field_logo", "https://img/c.png"}}};
    EXPECT_EQ(logosToPrecache(sites, 3), (QStringList{"https://img/a.png", "https://img/c.png"}));
    EXPECT_EQ(logosToPrecache(sites, 2), QStringList{"https://img/a.png"});
    // A count of 0 turns precaching off.
    EXPECT_TRUE(logosToPrecache(sites, 0).isEmpty());
}

// "Pay" comes before "Basics" because it appears first in the feed, not by alphabet. Item "c"
// stays although it excludes channel "seo", "d" goes because it names only another app, and "e"
// has no category and falls under the empty name.
TEST(FaqFeed, CategoriesKeepTheirFirstAppearanceAndOnlyTheAppsFilterApplies) {
    const QVariantList feed{
        QVariantMap{{"title", "a"}, {"field_category", "Pay"}},
        QVariantMap{{"title", "b"}, {"field_category", "Basics"}},
        QVariantMap{{"title", "c"}, {"field_category", "Pay"}, {"field_exclude_channels", "seo"}},
        QVariantMap{{"title", "d"}, {"field_category", "Basics"}, {"field_apps", "other"}},
        QVariantMap{{"title", "e"}, {"field_apps", "VESK|other"}},
    };
    const FaqCategories filed = fileFaqFeed(feed, sampleBases(), QStringLiteral("vesk"));
    QStringList layout;
    for (const FaqCategory &c : filed) {
        QStringList items;
        for (const FaqItemPtr &i : c.items) items << i->value("title").toString();
        // Each category is flattened to "name:items", so one comparison covers the order of the
        // categories and of the questions inside them.
        layout << c.name + ":" + items.join(',');
    }
    EXPECT_EQ(layout, (QStringList{"Pay:a,c", "Basics:b", ":e"}));
}

TEST(FaqFeed, LinksAreDecodedAndEveryOtherValueRewritten) {
    const QVariantMap item = convertFaqItem({{"title", "<p>T</p>"},
                                             {"body", "<a href=\"/help\">h</a><img src=\"/i.png\">"},
                                             {"order", 3},
                                             {"field_links", "{\"title\":\"Guide\",\"uri\":\"/guide\"},{\"title\":\"Mail\",\"uri\":\"mailto:a@b.c\"},7"}},
                                            sampleBases());
    EXPECT_EQ(item.value("body").toString(),
              QStringLiteral("<a href=\"https://www.vesk.test/help\">h</a><img src=\"https://api.vesk.test/proxy/web-content/i.png\">"));
    // The number 3 comes back as the text "3": values other than the links are handled as text.
    EXPECT_EQ(item.value("order").toString(), QStringLiteral("3"));
    const QVariantList links = item.value("field_links").toList();
    // The field holds objects joined by commas with no brackets around them, and it is decoded as
    // a list. The bare 7 is no link object but still keeps its place, which makes three.
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links.at(0).toMap().value("uri").toString(), QStringLiteral("https://www.vesk.test/guide"));
    // An address with a scheme of its own is left alone; only the relative "/guide" gains the
    // official site.
    EXPECT_EQ(links.at(1).toMap().value("uri").toString(), QStringLiteral("mailto:a@b.c"));
    // One broken object: the text stays as it came, so no buttons follow.
    const QString broken = QStringLiteral("{\"title\":\"A\",\"uri\":\"https://a\"},{\"title\":\"Broken\",\"uri\":");
    EXPECT_EQ(convertFaqItem({{"field_links", broken}}, sampleBases()).value("field_links"), QVariant(broken));
    // Empty text stays empty text and does not become an empty list.
    EXPECT_EQ(convertFaqItem({{"field_links", ""}}, sampleBases()).value("field_links"), QVariant(QString()));
}

// Markup is removed from the item's title but not from the title asked for, so "<b>how to
// connect</b>" fails against its own text. Without contain the whole title must match; with it, a
// part such as "connect" is enough.
TEST(FaqFeed, TitlesMatchWithoutTheirMarkupAndLetterCase) {
    const QVariantMap item{{"title", "<b>How to connect</b>"}};
    const struct {
        const char *title;
        bool contain;
        bool matches;
    } cases[] = {
        {"HOW TO CONNECT", false, true}, {"connect", false, false}, {"connect", true, true},
        {"<b>how to connect</b>", false, false}, {"pay", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(faqTitleMatches(item, QString::fromUtf8(c.title), c.contain), c.matches);
    }
}

// The refreshes against the simulated backend, in the composition root.
class ContentListsTest : public BackendTest {
protected:
    ContentLists &lists() { return root().contentLists; }
    // Counts by the path of the feed in any language, and includes requests that were answered
    // with a fault.
    int feedRequests(const QString &kind) {
        int n = 0;
        for (const auto &r : sim->requests())
            if (r.target.contains("/api/" + kind + "/feed")) ++n;
        return n;
    }
    // The fault covers the English path only, so it takes effect while the app's language is
    // English.
    void failFeed(const QString &kind) {
        sim::Fault fault;
        fault.status = 500;
        sim->setFault("/proxy/web-content/en/api/" + kind + "/feed", fault);
    }
};

TEST_F(ContentListsTest, SitesAreFetchedOncePerLanguageUntilForcedAndAFailureKeepsThem) {
    startBackend();
    // Set before the refresh, because the logos are fetched as part of it and the count has to be
    // known by then.
    root().config.apply({{"const", QVariantMap{{"kv", QVariantMap{{"top_sites_precache_images", "3"}}}}}});
    sim->setFeed("top-sites", "en",
                 QJsonArray{QJsonObject{{"title", "A"}, {"field_logo", "/images/a.png"}, {"field_links", "https://a.example|https://b.example"}},
                            QJsonObject{{"title", "B"}, {"field_links", "https://b.example"}},
                            QJsonObject{{"title", "C"}, {"field_logo", "/images/c.png"}}});
    runTask(lists().refreshTopSites());
    // "C" has no link and is listed all the same; a missing link does not filter a site out.
    EXPECT_EQ(titlesOf(lists().topSites()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(lists().topSites().first().toMap().value("field_links").toString(), QStringLiteral("https://a.example"));
    // Three to precache, two of them with a logo.
    EXPECT_EQ(world->images->fetched.size(), 2);
    EXPECT_EQ(root().api.freshness().inFlightFlag("top_sites"), std::optional<bool>(false));

    // Without a server time the language is not fetched again ...
    runTask(lists().refreshTopSites());
    // Still one request after two refreshes, so the second was answered from what the first had
    // filed.
    EXPECT_EQ(feedRequests("top-sites"), 1);
    // ... unless forced; a failed refresh leaves the list it had.
    failFeed("top-sites");
    runTask(lists().refreshTopSites(true));
    // The second request shows that the forced refresh did reach the backend, so the list below
    // survived a real failure and not a skipped fetch.
    EXPECT_EQ(feedRequests("top-sites"), 2);
    EXPECT_EQ(titlesOf(lists().topSites()), (QStringList{"A", "B", "C"}));
    // The flag is back to false after the failure, just as it was after the success above.
    EXPECT_EQ(root().api.freshness().inFlightFlag("top_sites"), std::optional<bool>(false));
}

TEST_F(ContentListsTest, AFailedFaqRefreshKeepsTheQuestionsItHad) {
    startBackend();
    runTask(lists().refreshFaq());
    // Taken before the fault, to compare the list afterwards with what the successful refresh had
    // filed.
    const FaqCategories before = lists().faq();
    ASSERT_EQ(before.size(), 3);
    EXPECT_EQ(before.at(0).name, QStringLiteral("Basics"));
    failFeed("faq");
    runTask(lists().refreshFaq(true));
    // Two requests: the first refresh and the forced one that failed.
    EXPECT_EQ(feedRequests("faq"), 2);
    ASSERT_EQ(lists().faq().size(), 3);
    // The same object, not just an equal one: the failed refresh did not build the questions anew.
    EXPECT_EQ(lists().faq().at(0).items.first().get(), before.at(0).items.first().get());
    EXPECT_EQ(root().api.freshness().inFlightFlag("faq"), std::optional<bool>(false));
}

} // namespace

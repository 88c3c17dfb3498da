/*
 * Tests how the app fills in its identity: placeholders in texts, launch parameters read from the
 * clipboard, and brand images looked up by source word. The clipboard parts build on each other:
 * text is parsed into pairs, the pairs are gathered in the context, and the source found there
 * becomes the word that picks brand images. Images are looked up along an ordered list of
 * candidate paths that ends in built-in ones, so an unknown word still gives an image.
 */
#include "app/foundation/appcontext.h"
#include "app/foundation/brandassets.h"
#include "app/foundation/clipboardattribution.h"
#include "app/foundation/currentuser.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::runTask;

namespace {

// The identity values and brand assets as the composition root builds them.
class IdentityTest : public ::testing::Test {
protected:
    // The language the root's localisation took from the machine's locale is
    // not what these cases are about.
    void SetUp() override { world->context.setLang(QStringLiteral("en")); }

    AppContext &ctx() { return world->context; }
    BrandAssets &brand() { return world->brand; }

    // GoogleTest builds a new fixture for each test, so a user or clipboard source set in one test
    // does not reach the next.
    vesk::test::TestRoot world;
};

TEST_F(IdentityTest, FillTemplate) {
    User signedIn;
    signedIn.token = QStringLiteral("t0k");
    signedIn.name = QStringLiteral("x");
    signedIn.uid = QStringLiteral("7");
    world->user.set(signedIn);
    // Caller parameters go before the context's own values, even when they are null: {{app}} gives
    // vesk by itself, y when the caller passes y, and stays as written when the caller passes
    // null. A key without a value is left in the text so that it can be seen or filled later.
    const struct {
        const char *name;
        QString text;
        QVariantMap params;
        QString expected;
    } cases[] = {
        {"user and app", QStringLiteral("{{name}}@{{app}}"), {}, QStringLiteral("x@vesk")},
        {"caller wins", QStringLiteral("{{name}}@{{app}}"), {{QStringLiteral("app"), QStringLiteral("y")}}, QStringLiteral("x@y")},
        {"caller adds keys", QStringLiteral("{{days}} days"), {{QStringLiteral("days"), 3}}, QStringLiteral("3 days")},
        {"unknown key stays", QStringLiteral("a {{unknown}} b"), {}, QStringLiteral("a {{unknown}} b")},
        {"three braces keep their key", QStringLiteral("{{{app}}}"), {}, QStringLiteral("{{{app}}}")},
        {"line break inside is no placeholder", QStringLiteral("{{ap\np}}"), {}, QStringLiteral("{{ap\np}}")},
        {"carriage return inside is no placeholder", QStringLiteral("{{ap\rp}}"), {}, QStringLiteral("{{ap\rp}}")},
        {"constants", QStringLiteral("{{source}}/{{channel}}/{{platform}}/{{lang}}"), {}, QStringLiteral("marvet/seo/macos/en")},
        {"absent parameter stays", QStringLiteral("{{app}}"), {{QStringLiteral("app"), QVariant()}}, QStringLiteral("{{app}}")},
        {"official web unset stays", QStringLiteral("{{officialWeb}}/x"), {}, QStringLiteral("{{officialWeb}}/x")},
        {"several in a row", QStringLiteral("{{uid}}{{uid}}-{{token}}"), {}, QStringLiteral("77-t0k")},
        {"no placeholders", QStringLiteral("plain"), {}, QStringLiteral("plain")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ctx().fillTemplate(c.text, c.params), c.expected);
    }
    world->user.set(std::nullopt);
    // Signed out, the three user keys become empty text, unlike unknown keys, which stay in place.
    EXPECT_EQ(ctx().fillTemplate(QStringLiteral("[{{token}}|{{name}}|{{uid}}]")), QStringLiteral("[||]")); // user keys never stay
    // A null text comes back null, which is stricter than merely empty.
    EXPECT_TRUE(ctx().fillTemplate(QString()).isNull());
}

TEST_F(IdentityTest, ClipboardParsing) {
    using Pairs = QList<QPair<QString, QString>>;
    // The order of the steps shows in the escaped case: decoding first gives "source=ab c&u=节",
    // and removing white space then gives "source=abc". Escaped = and & therefore separate pairs
    // as well. One bad escape leaves the whole text undecoded. A query starts after the last
    // question mark, unless an = stands before it.
    const struct {
        const char *name;
        QString text;
        Pairs expected;
    } cases[] = {
        {"address with a query", QStringLiteral("https://get.example/dl?source=abc&u=123"), {{"source", "abc"}, {"u", "123"}}},
        {"white space removed", QStringLiteral("a b=c d"), {{"ab", "cd"}}},
        {"no key skipped, empty value kept", QStringLiteral("=x&source="), {{"source", ""}}},
        {"= before ? keeps the text whole", QStringLiteral("a=1?b=2"), {{"a", "1?b=2"}}},
        {"percent escapes decoded", QStringLiteral("source%3Dab%20c%26u%3D%E8%8A%82"), {{"source", "abc"}, {"u", QStringLiteral("节")}}},
        {"malformed escape parsed undecoded", QStringLiteral("source=a%zz&u=1"), {{"source", "a%zz"}, {"u", "1"}}},
        {"invalid UTF-8 parsed undecoded", QStringLiteral("source=%C3%28"), {{"source", "%C3%28"}}},
        {"two question marks", QStringLiteral("http://x/?y?source=s"), {{"source", "s"}}},
        {"later value wins", QStringLiteral("u=1&u=2"), {{"u", "1"}, {"u", "2"}}},
        {"empty", QString(), {}},
        {"no pairs", QStringLiteral("just some copied words"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Compares lists, so order and duplicates count: u=1&u=2 yields two pairs, and the parser
        // itself does not merge them.
        EXPECT_EQ(parseClipboardLaunchParameters(c.text), c.expected);
    }
}

TEST_F(IdentityTest, ClipboardDataGrowsAndSourceApplies) {
    addClipboardLaunchParameters(ctx(), QStringLiteral("u=1&channel=c"));
    applyClipboardSource(ctx());
    // The clipboard text held no source key, so the built-in word stays.
    EXPECT_EQ(ctx().clipboardSource(), QStringLiteral("marvet"));
    // The pair without a key is dropped, while source is stored with an empty value. Both this
    // call and the empty text after it leave u and channel in place.
    addClipboardLaunchParameters(ctx(), QStringLiteral("=x&source="));
    addClipboardLaunchParameters(ctx(), QString());
    EXPECT_EQ(ctx().clipboardData(), (QVariantMap{{"u", "1"}, {"channel", "c"}, {"source", ""}}));
    applyClipboardSource(ctx());
    // A source that is present but empty does replace the built-in word; only a missing key leaves
    // it alone.
    EXPECT_EQ(ctx().clipboardSource(), QString());
}

TEST_F(IdentityTest, BrandAssetCandidatesInOrder) {
    // For each word the path is tried with _en, then without a language, then as icon.png in the
    // same folder, then as an image named after the word. That makes four for abc and four for
    // marvet, followed by two without the alias folder.
    EXPECT_EQ(brandAssetCandidates(QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png"), QStringLiteral("abc"), QStringLiteral("en")),
              (QStringList{
                  "assets/images/alias/abc/logo_en.png", "assets/images/alias/abc/logo.png", "assets/images/alias/abc/icon.png",
                  "assets/images/alias/abc.png", "assets/images/alias/marvet/logo_en.png", "assets/images/alias/marvet/logo.png",
                  "assets/images/alias/marvet/icon.png", "assets/images/alias/marvet.png", "assets/images/logo_en.png",
                  "assets/images/logo.png"}));
    // Two joined words: both, then the built-in brand.
    const QStringList joined = brandAssetCandidates(QStringLiteral("assets/images/alias/{{source}}/app_icon.png"), QStringLiteral("a|b"),
                                                    QStringLiteral("en"));
    // This pattern has no {{lang}}, so each word gives three candidates. The joined word, a, b and
    // marvet make twelve, and the path without the alias folder is the thirteenth.
    EXPECT_EQ(joined, (QStringList{"assets/images/alias/a|b/app_icon.png", "assets/images/alias/a|b/icon.png", "assets/images/alias/a|b.png",
                                   "assets/images/alias/a/app_icon.png", "assets/images/alias/a/icon.png", "assets/images/alias/a.png",
                                   "assets/images/alias/b/app_icon.png", "assets/images/alias/b/icon.png", "assets/images/alias/b.png",
                                   "assets/images/alias/marvet/app_icon.png", "assets/images/alias/marvet/icon.png",
                                   "assets/images/alias/marvet.png", "assets/images/app_icon.png"}));
}

TEST_F(IdentityTest, BrandAssetsResolveThroughTheChainAndCache) {
    const QString pattern = QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png");
    // The first existing candidate wins. None exists for abc, and marvet has no logo_en.png, so
    // the sixth candidate is the answer.
    EXPECT_EQ(runTask(brand().load(pattern, QStringLiteral("abc"), QStringLiteral("en"))), QStringLiteral("assets/images/alias/marvet/logo.png"));
    EXPECT_EQ(runTask(brand().load(QStringLiteral("assets/images/alias/{{source}}/nothing{{lang}}.jpg"), QStringLiteral("zz"),
                                   QStringLiteral("en"))),
              QStringLiteral("assets/images/alias/marvet/icon.png"));
    // A path without placeholders that does not exist ends at the general icon.
    EXPECT_EQ(runTask(brand().load(QStringLiteral("assets/nowhere/none.png"))), QStringLiteral("assets/images/icon.png"));

    // resolve() takes no word of its own, so the source comes from the context and must be set
    // before the call.
    ctx().setClipboardSource(QStringLiteral("abc"));
    const QString icon = QStringLiteral("assets/images/alias/{{source}}/app_icon_check.png");
    EXPECT_EQ(brand().resolve(icon), QStringLiteral("assets/images/icon.png")); // first call: the default
    // resolve() answers at once and cannot wait for the lookup, so it is asked again until the
    // found path replaces the default.
    ASSERT_TRUE(vesk::test::waitUntil([&] { return brand().resolve(icon) != QLatin1String("assets/images/icon.png"); }));
    EXPECT_EQ(brand().resolve(icon), QStringLiteral("assets/images/alias/marvet/app_icon_check.png"));
}

// A clipboard source word is outside input: only a plain word becomes part of a path.
TEST_F(IdentityTest, UnsafeSourceNeverReachesAPath) {
    // The words try a parent folder, a slash, a space and a resource prefix. Each is refused as a
    // brand word, and the lookup goes on with marvet as if no such word had been given.
    for (const QString &word : {QStringLiteral("../../etc"), QStringLiteral("a/b"), QStringLiteral("x y"), QStringLiteral(":/x")}) {
        SCOPED_TRACE(qPrintable(word));
        EXPECT_FALSE(isPlainBrandWord(word));
        EXPECT_EQ(runTask(brand().load(QStringLiteral("assets/images/alias/{{source}}/app_icon.png"), word, QStringLiteral("en"))),
                  QStringLiteral("assets/images/alias/marvet/app_icon.png"));
    }
    // The | must stay allowed, since it joins two words that are looked up together and then one
    // by one.
    EXPECT_TRUE(isPlainBrandWord(QStringLiteral("abc_1|Def")));
}

} // namespace

#include "app/backend/remoteconfig.h"
#include "app/ui/noticehtml.h"
#include "app/shell/startuppage.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// The pattern comes from the backend's configuration as the root's remote
// configuration applies it; the views ask through the root's notice holder.
TEST(NoticeHtml, IsHtmlFollowsTheConfiguredPattern) {
    vesk::test::TestRoot world;
    RemoteConfig &config = world->config;
    struct Case {
        const char *what;
        std::optional<QString> pattern; // none: the built-in one
        const char *text;
        bool expected;
    } cases[] = {
        {"closing tag", std::nullopt, "<b>x</b>", true},
        {"quoted closing tag", std::nullopt, "<a href='x'>y</a title=\">\">", true},
        {"opening tag only", std::nullopt, "<br>", false},
        {"empty text", std::nullopt, "", false},
        {"empty pattern", QString(), "<b>x</b>", false},
        {"custom pattern", QStringLiteral("^!"), "!hi", true},
        {"invalid pattern", QStringLiteral("("), "<b>x</b>", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        config.reset();
        if (c.pattern)
            config.apply({{QStringLiteral("const"), QVariantMap{{QStringLiteral("kv"), QVariantMap{{QStringLiteral("html_check_regex"), *c.pattern}}}}}});
        EXPECT_EQ(isHtml(config, QString::fromLatin1(c.text)), c.expected);
        EXPECT_EQ(world->notices.isHtml(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(NoticeHtml, RenderDropsScriptsAndInsecurePictures) {
    const QString out = renderNoticeHtml(QStringLiteral(
        "<p onclick=\"steal()\">Hi</p><script>alert(1)</script><img src=\"http://x.test/a.png\">"
        "<img src=\"https://x.test/b.png\"><img src=\"file:///etc/passwd\"><img>"));
    EXPECT_FALSE(out.contains(QStringLiteral("alert")));
    EXPECT_FALSE(out.contains(QStringLiteral("steal")));
    EXPECT_FALSE(out.contains(QStringLiteral("http://x.test")));
    EXPECT_FALSE(out.contains(QStringLiteral("passwd")));
    EXPECT_TRUE(out.contains(QStringLiteral("https://x.test/b.png")));
    EXPECT_TRUE(out.contains(QStringLiteral("Hi")));
}

TEST(NoticeHtml, BodyOverrideReplacesTheWholeEntry) {
    const QString css = noticeStyleSheet({{QStringLiteral("body"), QStringLiteral("font-size: 16px;")}});
    EXPECT_TRUE(css.contains(QStringLiteral("body { font-size: 16px; }")));
    EXPECT_FALSE(css.contains(QStringLiteral("line-height: 138%")));
    EXPECT_TRUE(css.contains(QStringLiteral(".alert-danger { color: #842029;")));
}

TEST(LegacyFile, OnlyAPlainAppWordNamesTheFile) {
    EXPECT_EQ(legacyFileName(QStringLiteral("vesk")), QStringLiteral("vesk.json"));
    for (const char *bad : {"../x", "a/b", "..", "", "a b", "x\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(legacyFileName(QString::fromLatin1(bad)).has_value());
    }
}

} // namespace

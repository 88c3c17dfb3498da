/*
 * Checks how a server text gets from raw string to display. isHtml decides by a configurable
 * pattern whether the text counts as HTML, renderNoticeHtml turns it into filtered markup, and
 * noticeStyleSheet builds CSS from built-in entries and a map of overrides. The pattern tests need
 * a TestRoot because the configuration lives there, while the rendering tests are plain calls on
 * strings. The last test stands apart and covers which words legacyFileName turns into a file
 * name.
 */
#include "app/backend/remoteconfig.h"
#include "app/ui/noticehtml.h"
#include "app/shell/startuppage.h"
#include "support/testroot.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// The pattern comes from the backend's configuration as the root's remote
// configuration applies it; the views ask through the root's notice holder.
TEST(NoticeHtml, IsHtmlFollowsTheConfiguredPattern) {
    vesk::test::TestRoot world;
    RemoteConfig &config = world->config;
    // No pattern and an empty pattern are different cases. With nullopt nothing is applied and
    // "<b>x</b>" counts as HTML; with an empty string the value is applied and the same text
    // counts as plain. A pattern that does not compile also makes every text plain instead of
    // bringing the built-in one back.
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
        // All rows share one configuration, so without the reset a row that has no pattern could
        // run with the one an earlier row applied.
        config.reset();
        if (c.pattern)
            config.apply({{QStringLiteral("const"), QVariantMap{{QStringLiteral("kv"), QVariantMap{{QStringLiteral("html_check_regex"), *c.pattern}}}}}});
        // Both ways of asking must agree right after each change, so a notice holder that kept an
        // earlier pattern would fail on the second check.
        EXPECT_EQ(isHtml(config, QString::fromLatin1(c.text)), c.expected);
        EXPECT_EQ(world->notices.isHtml(QString::fromLatin1(c.text)), c.expected);
    }
}

// A server text of any length is checked without exhausting the stack.
TEST(NoticeHtml, IsHtmlTakesLongTexts) {
    vesk::test::TestRoot world;
    // The text looks like a closing tag for 20002 characters and never ends, so the matcher has to
    // walk the whole run before it can say no. The same text with a final ">" must still match,
    // which rules out passing the test by giving up on long input.
    const QString open = QStringLiteral("</") + QString(20000, QLatin1Char('a'));
    EXPECT_FALSE(isHtml(world->config, open));
    EXPECT_TRUE(isHtml(world->config, open + QLatin1Char('>')));
}

// Each forbidden word occurs in just one unwanted piece of the input. "alert" is the script's
// body, for example, so removing the script tags but leaving their content would fail. The checks
// for "Hi" and the https picture make sure the output is not simply emptied.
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

// What the reader makes of a text decides what is kept, so tricks on the
// text (a second source, a picture behind a style, a nested script) fail.
TEST(NoticeHtml, SanitiserKeepsOnlyHttpsAndBundledPictures) {
    // Two rows show why filtering the raw text is not enough. Cutting "<script></script>" out of
    // "<scr<script></script>ipt>" joins the remains into a new script tag, and "u&#114;l(" becomes
    // "url(" only once the entity has been read.
    struct Case {
        const char *what;
        const char *html;
        const char *gone; // must not be in the output
    } cases[] = {
        {"second source", "<img src=\"https://ok.test/a.png\" src=\"http://evil.test/b.png\">", "evil.test"},
        {"style background", "<p style=\"background-image:url(http://evil.test/bg.png)\">x</p>", "evil.test"},
        {"entity in a style", "<p style=\"background-image:u&#114;l(http://evil.test/bg.png)\">x</p>", "evil.test"},
        {"table backgrounds", "<table background=\"http://evil.test/t.png\"><tr><td background=\"http://evil.test/c.png\">x</td></tr></table>",
         "evil.test"},
        {"style block", "<style>p { background-image: url(http://evil.test/s.png) }</style><p>x</p>", "evil.test"},
        {"data picture", "<img src=\"data:image/png;base64,AAAA\">", "data:"},
        {"host without scheme", "<img src=\"//evil.test/x.png\">", "evil.test"},
        {"local file", "<img src=\"file:///etc/passwd\">", "passwd"},
        {"absolute path", "<img src=\"/etc/passwd\">", "passwd"},
        {"nested script", "<scr<script></script>ipt>alert(1)</script>", "alert"},
        {"iframe", "<iframe src=\"https://evil.test/\"></iframe>", "evil.test"},
        {"event attribute", "<b onmouseover=\"steal()\">x</b>", "steal"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(renderNoticeHtml(QString::fromLatin1(c.html)).contains(QLatin1String(c.gone)));
    }
    // The two kinds of picture that must survive; a sanitiser that dropped every picture would
    // pass all the rows above.
    EXPECT_TRUE(renderNoticeHtml("<img src=\"https://ok.test/a.png\">").contains("https://ok.test/a.png"));
    EXPECT_TRUE(renderNoticeHtml("<img src=\"qrc:/assets/images/icons/error.png\">").contains("qrc:/assets/images/icons/error.png"));
}

TEST(NoticeHtml, BodyOverrideReplacesTheWholeEntry) {
    // An override is not merged with the built-in entry: the built-in line height disappears with
    // the rest of "body", so a caller who wants to keep it must repeat it. Entries for other
    // selectors stay as they are.
    const QString css = noticeStyleSheet({{QStringLiteral("body"), QStringLiteral("font-size: 16px;")}});
    EXPECT_TRUE(css.contains(QStringLiteral("body { font-size: 16px; }")));
    EXPECT_FALSE(css.contains(QStringLiteral("line-height: 138%")));
    EXPECT_TRUE(css.contains(QStringLiteral(".alert-danger { color: #842029;")));
}

// The font size of a "body" entry is the text's size (a dialog's messages
// are 16 pixels); without one the text keeps the document's own font.
TEST(NoticeHtml, TheBodyEntrysFontSizeSizesTheText) {
    // Measures the size through a real QTextDocument, so it depends on how Qt reads the markup and
    // not on the wording of the CSS.
    const auto pixelSize = [](const QVariantMap &overrides) {
        QTextDocument shown;
        shown.setHtml(renderNoticeHtml(QStringLiteral("<p>Hello <b>there</b></p>"), overrides));
        QTextCursor cursor(shown.begin());
        // charFormat describes the character before the cursor, so one step to the right makes it
        // the format of the "H".
        cursor.movePosition(QTextCursor::Right);
        return cursor.charFormat().font().pixelSize();
    };
    EXPECT_EQ(pixelSize({{"body", "font-size: 16px; line-height: 138%; margin: 0px; color: #ffffff;"}}), 16);
    // QFont gives a pixel size of -1 when the size was not set in pixels. A "body" entry without a
    // font size must therefore behave like no entry at all.
    EXPECT_EQ(pixelSize({{"body", "margin: 0px;"}}), -1);
    EXPECT_EQ(pixelSize({}), -1);
}

TEST(LegacyFile, OnlyAPlainAppWordNamesTheFile) {
    EXPECT_EQ(legacyFileName(QStringLiteral("vesk")), QStringLiteral("vesk.json"));
    // A bad word gives no name at all, not a cleaned-up one. The row with the trailing newline
    // matters because "$" in a regular expression also matches just before a final newline.
    for (const char *bad : {"../x", "a/b", "..", "", "a b", "x\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(legacyFileName(QString::fromLatin1(bad)).has_value());
    }
}

} // namespace

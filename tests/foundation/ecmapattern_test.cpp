/*
 * Runs ECMAScript patterns through ecmaSearch() and ecmaRemoveAll() where plain PCRE2 would read
 * them differently or where the input is extreme. Both give an empty optional for a pattern they
 * refuse, which the cases keep apart from a pattern that is fine but finds nothing.
 */
#include "app/foundation/ecmapattern.h"

#include <gtest/gtest.h>

using namespace vesk;

// The ECMAScript meaning of the patterns holds under PCRE2.
TEST(EcmaPattern, KeepsTheEcmaScriptMeaning) {
    // Several of these have another meaning in PCRE2 itself: there \v takes any vertical white
    // space including a line feed, \A and \z are anchors, and $ also matches before a final line
    // break. Each text is chosen so that the two readings give different results.
    struct Case {
        const char *what;
        QString pattern;
        QString text;
        // No value means that the pattern is refused, while false means that it ran without a
        // match.
        std::optional<bool> found;
    } cases[] = {
        {"$ ends the text only", "^a$", "a\n", false},
        {"$ at the end", "^a$", "a", true},
        {". stops at a carriage return", "^a.b$", "a\rb", false},
        {". stops at a line separator", "a.b", QStringLiteral("a\u2028b"), false},
        {". takes any other", "^a.b$", QStringLiteral("a\u00e9b"), true},
        {"\\s holds the no-break space", "^a\\sb$", QStringLiteral("a\u00a0b"), true},
        {"\\S refuses it", "^a\\Sb$", QStringLiteral("a\u00a0b"), false},
        {"\\s in a class", "^a[\\s]b$", QStringLiteral("a\u3000b"), true},
        {"\\d is ASCII", "^\\d$", QStringLiteral("\u0663"), false},
        {"\\w is ASCII", "^\\w$", QStringLiteral("\u00e9"), false},
        {"\\uXXXX", "^\\u0041$", "A", true},
        {"\\v is the vertical tab", "^\\v$", "\n", false},
        {"an unknown escape is the letter", "^\\A$", "A", true},
        {"\\z is the letter z", "a\\z", "az", true},
        {"[^] takes a line break", "a[^]b", "a\nb", true},
        {"[] matches nothing", "a[]", "a]", false},
        {"[ in a class is a member", "^[[:]+$", "[:", true},
        {"option groups are no ECMAScript", "(?i)a", "A", std::nullopt},
        {"recursion is no ECMAScript", "a(?R)?b", "ab", std::nullopt},
        {"named groups are", "(?<x>a)\\k<x>", "aa", true},
        {"lookbehind is", "(?<=a)b", "ab", true},
        {"a dangling bracket does not compile", "(", "(", std::nullopt},
        {"a trailing backslash does not compile", "a\\", "a", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ecmaSearch(c.pattern, c.text), c.found);
    }
    // At the start the first alternative takes "+86": \D* takes the plus sign, then come 8 and 6.
    // The second alternative then removes the space and the hyphens, which leaves the 11 digits.
    EXPECT_EQ(ecmaRemoveAll("^(?:\\D*8\\D*6)|\\D", "+86 138-0013-8000"), QStringLiteral("13800138000"));
    EXPECT_EQ(ecmaRemoveAll("(", "x"), std::nullopt);
}

// Backtracking lives on the heap: patterns that recurse once per character
// in a recursive engine take texts far longer than any stack.
TEST(EcmaPattern, LongTextsDoNotExhaustTheStack) {
    const QString html = QStringLiteral("</") + QString(200000, QLatin1Char('a'));
    // The group takes one character per round, so the text asks for 200000 rounds before the
    // missing ">" shows. With ">" added, the same rounds end in a match.
    EXPECT_EQ(ecmaSearch("</(\"[^\"]*\"|'[^']*'|[^'\">])*>", html), false);
    EXPECT_EQ(ecmaSearch("</(\"[^\"]*\"|'[^']*'|[^'\">])*>", html + QLatin1Char('>')), true);
    const QString email = QString(300000, QLatin1Char('a')) + QStringLiteral("@b.c");
    // After the @, the repeated group can take ".c" first and must give it back, because the
    // pattern still requires a dot and a word after it.
    EXPECT_EQ(ecmaSearch("^\\w+(?:[-+.]\\w+)*@\\w+(?:[-.]\\w+)*\\.\\w+(?:[-.]\\w+)*$", email), true);
    const QString phone = QString(600000, QLatin1Char('-'));
    // The first alternative runs over all 600000 hyphens looking for an 8 and fails; the second
    // then removes them one at a time. The result is an empty text, not a refusal.
    EXPECT_EQ(ecmaRemoveAll("^(?:\\D*8\\D*6)|\\D", phone), QString());
}

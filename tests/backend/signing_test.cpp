/*
 * Pins down the text a request is built from: signatures, compact JSON, query strings,
 * percent-encoding, dates, and the final GET path and POST body. The first tests call the free
 * functions directly with a fixed table and time stamp, so whole strings can be compared. The
 * GetTextTest cases go through the client of the backend fixture instead, setting host, clipboard
 * and configuration values first, because buildGetText and buildPostBody draw on that shared
 * state.
 */
#include "app/backend/apiclient.h"
#include "app/backend/signrequest.h"
#include "app/foundation/apitext.h"
#include "app/foundation/deploymentsettings.h"
#include "translatedbackendtest.h"

#include <QDateTime>
#include <QRegularExpression>

// Options are written as designated initializers naming only what a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vesk::test {
namespace {

const QString kTable = QStringLiteral("~QWERTYUIOP");
// Thirteen digits, milliseconds since the epoch. The expected digests depend on this value and on
// kTable, so changing either one invalidates them.
constexpr qint64 kStamp = 1700000000123;

// Digests below were computed outside this code base from the substituted texts.
TEST(Signing, GetSignaturesMatchIndependentDigests) {
    struct Case {
        const char *query;
        const char *expected;
    } cases[] = {
        {"/light/link", "/light/link?timestamp=1700000000123&sign=d3a02289d2cd16501bdcf630b0df3354"},
        {"/light/dispatch/v2?cmd=const&active=true&app=vesk",
         "/light/dispatch/v2?cmd=const&active=true&app=vesk&timestamp=1700000000123&sign=0bedb74ce161c90b587177841b952ed5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        // A path without a query gets its timestamp after "?", one that has a query gets it after
        // "&"; sign comes last in both.
        EXPECT_EQ(signRequest(QString::fromUtf8(c.query), kStamp, kTable), QString::fromUtf8(c.expected));
    }
}

TEST(Signing, PostSignaturesMatchIndependentDigests) {
    // The fields are listed out of alphabetical order, so the version 2 case can only match if
    // signing sorts them itself.
    struct Case {
        const char *name;
        int version;
        OrderedMap fields;
        const char *digest;
    } cases[] = {
        {"v2 sorted JSON with substitution", 2,
         OrderedMap{{QStringLiteral("name"), QStringLiteral("Zo\u00eb \"q\"")}, {QStringLiteral("b"), QStringLiteral("x")}, {QStringLiteral("a"), 1}},
         "048219e4636ac5fc54f590ea93b9573f"},
        {"v3 key=value pairs without substitution", 3,
         OrderedMap{{QStringLiteral("pay"), true}, {QStringLiteral("oid"), 12}, {QStringLiteral("amount"), QStringLiteral("19.99")}},
         "acf976eff821d26935691cb6f6b3cf9c"},
    };
    // Taken by non-const reference because signRequest writes into the map it is given, which the
    // second expectation then reads.
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signRequest(c.fields, c.version, kStamp, kTable), QString::fromUtf8(c.digest));
        EXPECT_EQ(c.fields.value(QStringLiteral("timestamp")).toLongLong(), kStamp); // added to the caller's map
    }
}

TEST(Signing, DigestChangesWithAnyDigitOfThePath) {
    // Turning v2 back into v1 makes the two paths equal, so only the digests can still differ;
    // otherwise the unequal paths alone would satisfy the check. The replacement cannot touch a
    // digest, as "v" is not a hex digit.
    EXPECT_NE(signRequest(QStringLiteral("/api/v1/x"), kStamp, kTable), signRequest(QStringLiteral("/api/v2/x"), kStamp, kTable).replace(QStringLiteral("v2"), QStringLiteral("v1")));
    // The current time and the deployment's table, as requests are signed.
    const QString table = DeploymentSettings::load(DeploymentSettings::defaultPath()).signTable();
    ASSERT_EQ(table.size(), 11);
    const QString signedText = signRequest(QStringLiteral("/light/link"), QDateTime::currentMSecsSinceEpoch(), table);
    // \z matches only at the very end, where $ would also accept a trailing newline. Thirteen
    // digits fit current times in milliseconds until the year 2286.
    static const QRegularExpression shape(QStringLiteral("^/light/link\\?timestamp=[0-9]{13}&sign=[0-9a-f]{32}\\z"));
    EXPECT_TRUE(shape.match(signedText).hasMatch()) << signedText.toStdString();
}

TEST(Signing, CompactJsonKeepsInsertionOrderAndEscapesMinimally) {
    // With z before a, sorted output would fail the comparison. The invalid QVariant must come out
    // as null rather than be left out.
    OrderedMap nested{{QStringLiteral("z"), 1}, {QStringLiteral("a"), QVariant()}};
    OrderedMap body{{QStringLiteral("k"), QStringLiteral("tab\there \u4e2d \\ \x01")},
                    {QStringLiteral("n"), QVariant::fromValue(nested)},
                    {QStringLiteral("l"), QVariantList{true, false, 1.5, 100000000000.0}}};
    EXPECT_EQ(toCompactJson(QVariant::fromValue(body)),
              QStringLiteral("{\"k\":\"tab\\there \u4e2d \\\\ \\u0001\",\"n\":{\"z\":1,\"a\":null},\"l\":[true,false,1.5,100000000000]}"));
}

TEST(RequestText, HelpersFollowTheirRules) {
    EXPECT_EQ(querySeparator(QStringLiteral("/a")), QStringLiteral("?"));
    EXPECT_EQ(querySeparator(QStringLiteral("/a?b=1")), QStringLiteral("&"));
    EXPECT_EQ(joinQuery({{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}}, QStringLiteral("?")), QStringLiteral("?a=1&b=2"));
    // An empty list yields no lone "?".
    EXPECT_EQ(joinQuery({}, QStringLiteral("?")), QString());
    // A default port is dropped even when the URL spells it out.
    EXPECT_EQ(portSuffix(QUrl(QStringLiteral("https://h:443"))), QString());
    EXPECT_EQ(portSuffix(QUrl(QStringLiteral("https://h"))), QString());
    EXPECT_EQ(portSuffix(QUrl(QStringLiteral("https://h:8443"))), QStringLiteral(":8443"));
    EXPECT_EQ(md5Hex(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    // Delimiters such as / ? & = # survive, so a whole path with query can be passed, but square
    // brackets are escaped, and so is a bare percent sign.
    EXPECT_EQ(encodeUri(QStringLiteral("/a b?x=%&y=\u4e2d#f[1]~!*'()")), QStringLiteral("/a%20b?x=%25&y=%E4%B8%AD#f%5B1%5D~!*'()"));
    // A lone high surrogate has no UTF-8 form, so encoding throws instead of substituting
    // something.
    EXPECT_THROW(encodeUri(QString(QChar(0xD800))), FormatError);
}

// Text without an offset is read as UTC: 20240102 is midnight, 1704153600000, and 03:04:05 adds
// 11045 seconds to give 1704164645000. An offset of +08:00 moves the instant 28800 seconds
// earlier. Trailing text makes the whole string invalid.
TEST(RequestText, TryParseDateReadsIsoFormsOnly) {
    using namespace std::chrono;
    struct Case {
        const char *text;
        bool valid;
        qint64 epochMs;
    } cases[] = {
        {"2024-01-02 03:04:05", true, 1704164645000},
        {"2024-01-02T03:04:05+08:00", true, 1704135845000},
        {"2024-01-02T03:04:05.250Z", true, 1704164645250},
        {"20240102", true, 1704153600000},
        {"not a date", false, 0},
        {"2024-01-02 03:04:05 extra", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = tryParseDate(QString::fromUtf8(c.text));
        // Has to be an ASSERT: a failed parse must end the test before parsed is dereferenced
        // below.
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(toEpochMs(parsed->instant), c.epochMs);
        }
    }
}

TEST(RequestText, WrittenDatesReadBackTheSameInstant) {
    // A stored end time must survive a restart whatever year the server named.
    for (const char *text : {"2024-01-02T03:04:05.000250Z", "0000-03-01", "-0001-01-01T00:00:00Z", "10000-01-01", "+012345-06-07"}) {
        SCOPED_TRACE(text);
        const auto parsed = tryParseDate(QString::fromUtf8(text));
        ASSERT_TRUE(parsed);
        const auto again = tryParseDate(formatUtcDateTime(parsed->instant));
        ASSERT_TRUE(again) << formatUtcDateTime(parsed->instant).toStdString();
        // Compared as instants, since millisecond counts could not show the loss of the 250
        // microseconds in the first text. The other texts cover year zero, a negative year and
        // years of more than four digits.
        EXPECT_EQ(again->instant, parsed->instant);
    }
}

class GetTextTest : public TranslatedBackendTest {};

TEST_F(GetTextTest, PathsGetSlashCommonQueryAndClipboardValues) {
    root().hosts.setApiHost(QStringLiteral("https://api.example"));
    root().context.setClipboardData({{QStringLiteral("b"), QStringLiteral("vb")}, {QStringLiteral("c"), QStringLiteral("x&admin=1")}});
    // Of the three names asked for, only b reaches the query: a is not in the clipboard data, and
    // the value of c contains "&", which would smuggle in a further parameter. Hence the bare b=vb
    // in the expectations.
    setConfigValues({{QStringLiteral("req_append_clipboard_data"), QStringLiteral("a|b|c")}});
    const QString common = QStringLiteral("app=vesk&version=") + *root().context.version() +
                           QStringLiteral("&lang=en&platform=macos&device=0123456789abcdef0123456789abcdef");
    // The cases switch signing off, which keeps the changing timestamp and digest out of the text
    // and allows an exact comparison.
    struct Case {
        const char *name;
        QString path;
        GetOptions options;
        QString expected;
    } cases[] = {
        {"slash added, ? separator", QStringLiteral("light/link"), GetOptions{.sign = false},
         QStringLiteral("/light/link?") + common + QStringLiteral("&channel=seo&b=vb")},
        {"existing query gets &", QStringLiteral("/x?cmd=a"), GetOptions{.sign = false},
         QStringLiteral("/x?cmd=a&") + common + QStringLiteral("&channel=seo&b=vb")},
        {"channel cut to 200", QStringLiteral("/x"), GetOptions{.sign = false, .channel = QString(201, QLatin1Char('c'))},
         QStringLiteral("/x?") + common + QStringLiteral("&channel=") + QString(200, QLatin1Char('c')) + QStringLiteral("&b=vb")},
        {"channel that would add a parameter is dropped", QStringLiteral("/x"), GetOptions{.sign = false, .channel = QStringLiteral("c&admin=1")},
         QStringLiteral("/x?") + common + QStringLiteral("&channel=seo&b=vb")},
        // Clipboard values go to every backend host, a heartbeat's (a full
        // URL on a given base, no common query) included; a public lookup or
        // a fallback page (no base) learns nothing of the user.
        {"empty raw path gets nothing", QString(), GetOptions{.sign = false, .commonQuery = false, .rawUrl = true}, QString()},
        {"heartbeat: base taken off the front, clipboard values kept", QStringLiteral("https://other.example/light/link"),
         GetOptions{.baseUrl = QStringLiteral("https://other.example"), .sign = false, .commonQuery = false, .rawUrl = true},
         QStringLiteral("/light/link?b=vb")},
        {"public lookup", QStringLiteral("https://ip.example/lookup/country"),
         GetOptions{.sign = false, .commonQuery = false, .rawUrl = true}, QStringLiteral("https://ip.example/lookup/country")},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString base;
        // The last argument is an output for the base; only the returned text is checked here.
        EXPECT_EQ(root().api.buildGetText(c.path, c.options, &base), c.expected);
    }
}

TEST_F(GetTextTest, PostBodyOrderAndCommonFieldsWin) {
    const OrderedMap body = root().api.buildPostBody(OrderedMap{{QStringLiteral("lang"), QStringLiteral("fr")}, {QStringLiteral("x"), 1}},
                                               PostOptions{.signVersion = 3});
    QStringList keys;
    for (const auto &e : body.entries()) keys << e.first;
    // A field the caller already set keeps its place, so lang stays first and the remaining common
    // fields follow x. The timestamp and sign are appended last.
    EXPECT_EQ(keys, QStringList({"lang", "x", "app", "version", "platform", "device", "channel", "timestamp", "sign"}));
    // The caller's "fr" is overwritten, though its position is kept.
    EXPECT_EQ(body.value(QStringLiteral("lang")).toString(), QStringLiteral("en"));
}

} // namespace
} // namespace vesk::test

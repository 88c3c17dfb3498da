/*
 * Runs the login helper functions over tables of inputs: what an identifier is sent and remembered
 * as, which text a refusal shows, which mail domains are suggested, and how a device's last use is
 * written. Configuration comes from an in-memory map, and only the refusal cases build a test
 * root, for its translations. The date cases run under a fixture that sets the process time zone
 * to UTC and puts the previous one back afterwards.
 */
#include "app/account/loginrules.h"
#include "app/foundation/configvalues.h"
#include "app/foundation/localisationcontroller.h"
#include "support/testroot.h"

#include <QMap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace vesk;

namespace {

// Configuration served from a map, so a case states exactly the keys it wants and every other key
// counts as not configured.
class Values : public ConfigValues {
public:
    explicit Values(QMap<QString, QString> values = {}) : m_values(std::move(values)) {}
    std::optional<QString> value(const QString &key) const override {
        // QMap::value gives an empty string for a missing key, so without this check "not
        // configured" could not be told from "configured as empty".
        if (!m_values.contains(key)) return std::nullopt;
        return m_values.value(key);
    }

private:
    QMap<QString, QString> m_values;
};

// The dial prefix is added for sending and left out of what is remembered. "+86 138 1234 5678" is
// sent as 8613812345678 and remembered as 13812345678; with a configured prefix of 1, "555 123
// 4567" is sent as 15551234567. Text that is no phone number goes out as an email, trimmed but
// with its letter case kept.
TEST(LoginRules, IdentifierIsAPhoneWithItsDialPrefixElseTheTrimmedText) {
    struct Case {
        const char *typed;
        const char *prepend; // null: not configured
        const char *kind;
        const char *sent;
        const char *remembered;
    } cases[] = {
        {"+86 138 1234 5678", nullptr, "phone", "8613812345678", "13812345678"},
        {"  13812345678 ", nullptr, "phone", "8613812345678", "13812345678"},
        {"555 123 4567", "1", "phone", "15551234567", "5551234567"},
        {" Some.One@Example.com ", nullptr, "email", "Some.One@Example.com", "Some.One@Example.com"},
        {"not a number", nullptr, "email", "not a number", "not a number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        QMap<QString, QString> kv;
        // A null prefix leaves the key out altogether, which is how the first two cases reach the
        // default of 86.
        if (c.prepend) kv.insert(QStringLiteral("phone_prepend"), QString::fromUtf8(c.prepend));
        const LoginIdentifier id = loginIdentifier(Values(kv), QString::fromUtf8(c.typed));
        EXPECT_EQ(id.kind, QString::fromUtf8(c.kind));
        EXPECT_EQ(id.sent, QString::fromUtf8(c.sent));
        EXPECT_EQ(id.remembered, QString::fromUtf8(c.remembered));
    }
}

// Reasons are matched exactly, including case: "not found" becomes the credentials text, while
// "Not Found" is passed through as it stands. A missing reason gives an empty message.
TEST(LoginRules, RefusalReasonsMapToTheirTextsAndOthersStayVerbatim) {
    test::TestRoot world;
    const LocalisationController &l10n = world->l10n;
    const QString credentials = l10n.translate(QStringLiteral("login_credential_invalid"));
    struct Case {
        const char *kind;
        std::optional<QString> reason;
        QString expected;
    } cases[] = {
        {"email", QStringLiteral("not found"), credentials},
        {"email", QStringLiteral("not found email"), credentials},
        {"phone", QStringLiteral("not found phone"), credentials},
        {"phone", QStringLiteral("invalid user or password"), credentials},
        {"email", QStringLiteral("invalid link"), l10n.translate(QStringLiteral("device_limit_reached"))},
        {"email", QStringLiteral("foo bar"), QStringLiteral("foo bar")},
        {"email", QStringLiteral("Not Found"), QStringLiteral("Not Found")},
        {"email", std::nullopt, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason.value_or(QStringLiteral("(none)")).toStdString());
        EXPECT_EQ(loginRefusalMessage(l10n, QString::fromUtf8(c.kind), c.reason), c.expected);
    }
    EXPECT_EQ(loginRequiredFieldsMessage(l10n, QStringLiteral("email")), l10n.translate(QStringLiteral("login_required_fields")));
}

// Domains are lower-cased and prefixed with an at sign before duplicates are dropped, so
// "b.com|a.com|B.com" gives @b.com and @a.com in the order first seen.
TEST(LoginRules, DomainSuggestionsReadEitherFormOfTheList) {
    struct Case {
        const char *what;
        std::optional<QString> list;
        QStringList expected;
    } cases[] = {
        {"bracketed", QStringLiteral("@(QQ.com|163.com)"), {QStringLiteral("@qq.com"), QStringLiteral("@163.com")}},
        {"bare", QStringLiteral("qq.com|163.com"), {QStringLiteral("@qq.com"), QStringLiteral("@163.com")}},
        {"duplicates keep the first", QStringLiteral("b.com|a.com|B.com"), {QStringLiteral("@b.com"), QStringLiteral("@a.com")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QMap<QString, QString> kv;
        if (c.list) kv.insert(QStringLiteral("email_whitelist"), *c.list);
        EXPECT_EQ(emailDomainSuggestions(Values(kv)), c.expected);
    }
    // With no list configured the helper falls back to its own five domains, which need the
    // leading at sign just as configured ones do.
    const QStringList builtIn = emailDomainSuggestions(Values());
    EXPECT_EQ(builtIn.size(), 5);
    for (const QString &d : builtIn) EXPECT_TRUE(d.startsWith(QLatin1Char('@'))) << d.toStdString();
}

// The part compared begins at the first at sign and ignores case: "name@Q" looks for "@Q" and
// finds @qq.com. "a@b@g" looks for "@b@g" and finds nothing, where the last at sign would have
// offered @gmail.com. A domain already typed in full is not offered again.
TEST(LoginRules, SuggestionsFollowTheTextFromTheFirstAtSign) {
    const QStringList all{QStringLiteral("@qq.com"), QStringLiteral("@163.com"), QStringLiteral("@gmail.com")};
    struct Case {
        const char *text;
        QStringList expected;
    } cases[] = {
        {"name", {}},
        {"name@", all},
        {"name@Q", {QStringLiteral("@qq.com")}},
        {"name@qq.com", {}},
        {"a@b@g", {}},
        {"name@x.com", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(matchingDomainSuggestions(all, QString::fromUtf8(c.text)), c.expected);
    }
}

// Pins the zone to UTC so the expected date texts do not depend on the machine running the test.
class LastUsedTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *tz = std::getenv("TZ");
        // Copied before the variable is changed, because the pointer from getenv may not survive a
        // later change to the environment.
        if (tz) m_saved = QByteArray(tz);
        qputenv("TZ", "UTC");
        // The C library caches the zone, so it has to be told to read TZ again after each change.
        tzset();
    }
    void TearDown() override {
        if (m_saved) qputenv("TZ", *m_saved);
        else qunsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all, in which case teardown removes the variable instead of
    // setting it to an empty string.
    std::optional<QByteArray> m_saved;
};

// The first moment of 2000 is the earliest date accepted; one minute before it already counts as
// unavailable. Seconds are dropped from the text, so 05:06:07 reads 05:06.
TEST_F(LastUsedTest, DatesBefore2000MissingOrUnreadableAreUnavailable) {
    struct Case {
        QVariant value;
        const char *key;
        const char *text;
    } cases[] = {
        {QStringLiteral("2026-03-04 05:06:07"), "device_last_used", "2026/03/04 05:06"},
        {QStringLiteral("2000-01-01 00:00:00"), "device_last_used", "2000/01/01 00:00"},
        {QStringLiteral("1999-12-31 23:59:00"), "device_last_used_unavailable", ""},
        {QVariant(), "device_last_used_unavailable", ""},
        {QStringLiteral("yesterday"), "device_last_used_unavailable", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        const DeviceLastUsed line = deviceLastUsed(c.value);
        EXPECT_EQ(line.key, QString::fromUtf8(c.key));
        EXPECT_EQ(line.lastUsed, QString::fromUtf8(c.text));
    }
}

} // namespace

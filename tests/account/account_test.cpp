/*
 * Tests how the account holder judges its current user (signed in or not, audience type, matching
 * tags, data and time left), what it stores and restores, and the validators with their built-in
 * patterns. The fixture fixes the clock at 1,000,000 seconds, so end times are written as offsets
 * from that moment. Most tests take a complete user, change one field, set it as the current user
 * and read one answer. The holder keeps its user and flags from one table row to the next, so each
 * row that depends on them sets them again. The validator tests use no holder, only a
 * configuration without values.
 */
#include "app/account/accountcontroller.h"
#include "app/account/validators.h"
#include "app/foundation/configvalues.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono;

namespace {

Instant at(qint64 seconds) { return Instant(std::chrono::seconds(seconds)); }

// The account holder of a root built over fakes, on a fixed clock, with no
// window (so no dialog can open).
class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        account = &world->account;
        // The clock is replaced before ready() runs, so that start-up work which asks for the time
        // already gets the fixed one.
        account->setClock([] { return at(1'000'000); });
        test::runTask(account->ready());
    }
    // A vip user with an hour left on the fixed clock who passes each sign-in check. As the tests
    // change a single field of it, a different answer can be put down to that field.
    static User signedIn() {
        User u;
        u.data = {{QStringLiteral("status"), QStringLiteral("ok")}};
        u.uid = QStringLiteral("42");
        u.name = QStringLiteral("a@b.c");
        u.token = QStringLiteral("tok");
        u.type = QStringLiteral("vip");
        u.endTime = at(1'000'000 + 3600);
        return u;
    }
    test::TestRoot world;
    AccountController *account = nullptr;
};

TEST_F(AccountTest, SignedInNeedsUidNameTokenAndAnAcceptedStatus) {
    // A failed status alone means not signed in, but the reasons "not time" and "not flow" are
    // accepted: the plan has run out while the account is still valid. The last row replaces the
    // whole data map, so it has no status at all and is accepted on its reason alone.
    struct Case {
        const char *what;
        std::function<void(User &)> change;
        bool expected;
    } cases[] = {
        {"complete", [](User &) {}, true},
        {"uid 0", [](User &u) { u.uid = QStringLiteral("0"); }, false},
        {"no uid", [](User &u) { u.uid.reset(); }, false},
        {"empty name", [](User &u) { u.name = QString(); }, false},
        {"guest without name", [](User &u) { u.name.reset(); }, false},
        {"empty token", [](User &u) { u.token.clear(); }, false},
        {"status fail", [](User &u) { u.data = {{QStringLiteral("status"), QStringLiteral("fail")}}; }, false},
        {"not time", [](User &u) { u.data = {{QStringLiteral("status"), QStringLiteral("fail")}, {QStringLiteral("reason"), QStringLiteral("not time")}}; }, true},
        {"not flow", [](User &u) { u.data = {{QStringLiteral("reason"), QStringLiteral("not flow")}}; }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from a fresh user, so the changes of earlier rows do not add up.
        User u = signedIn();
        c.change(u);
        account->setCurrentUser(u);
        EXPECT_EQ(account->isSignedIn(), c.expected);
    }
    account->setCurrentUser(std::nullopt);
    EXPECT_FALSE(account->isSignedIn());
}

TEST_F(AccountTest, UserTypeFollowsTheAudienceRules) {
    // The new flag wins even over a user without an end time. A vip whose reason says that time or
    // data ran out, or who has less than a second left, is treated like the free type; the
    // never-purchased flag then decides between "free" and "free_purchased".
    struct Case {
        const char *what;
        std::optional<std::function<void(User &)>> user; // none: no user
        bool isNew;
        bool neverPurchased;
        const char *expected;
    } cases[] = {
        {"no user", std::nullopt, false, false, "anonymous"},
        {"guest", [](User &u) { u.name.reset(); }, false, false, "guest"},
        {"new wins over the plan", [](User &u) { u.endTime.reset(); }, true, false, "new"},
        {"vip with time", [](User &) {}, false, false, "vip"},
        {"ran out of data", [](User &u) { u.data = {{QStringLiteral("reason"), QStringLiteral("not flow")}}; }, false, false, "free_purchased"},
        {"ran out, never bought", [](User &u) { u.data = {{QStringLiteral("reason"), QStringLiteral("not time")}}; }, false, true, "free"},
        {"under a second left", [](User &u) { u.endTime = at(1'000'000) + milliseconds(900); }, false, true, "free"},
        {"free type", [](User &u) { u.type = QStringLiteral("free"); }, false, false, "free_purchased"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both flags are written on each row, also when false, because the holder would otherwise
        // still have those of the row before.
        account->setNewUserFlag(c.isNew);
        account->setNeverPurchasedFlag(c.neverPurchased);
        if (c.user) {
            User u = signedIn();
            (*c.user)(u);
            account->setCurrentUser(u);
        } else {
            account->setCurrentUser(std::nullopt);
        }
        EXPECT_EQ(account->userType(), QString::fromLatin1(c.expected));
    }
}

TEST_F(AccountTest, AudienceTagsMatchNormalisedTypes) {
    // The bundle ID is one of the tags in the table; checked here first, a changed ID shows up as
    // such and not as a fault of the matching.
    ASSERT_EQ(world->context.bundleID(), QStringLiteral("com.lumoviq.app"));
    User u = signedIn();
    u.type = QStringLiteral("free");
    account->setCurrentUser(u);
    account->setNeverPurchasedFlag(false); // free_purchased
    // Tags and types are compared in normalised form, so "free-purchased!" becomes "freepurchased"
    // and meets the type "free_purchased". The whole word has to agree: "free" does not match that
    // type although it begins it.
    struct Case {
        const char *tag;
        bool expected;
    } cases[] = {{"Free_Purchased", true}, {"free-purchased!", true}, {"free", false}, {"logged-in", true},
                 {"LoggedOut", false},     {"macos", true},           {"seo", true},   {"com.lumoviq.app", true},
                 {"appreview", false},     {"vip", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(account->matchesAudienceTag(QString::fromLatin1(c.tag)), c.expected);
    }
    account->setCurrentUser(std::nullopt);
    EXPECT_TRUE(account->matchesAudienceTag(QStringLiteral("loggedout")));
    EXPECT_FALSE(account->matchesAudienceTag(QStringLiteral("loggedin")));
    // Normalising lowers the case and drops the underscore, the space and the digit, leaving
    // letters only.
    EXPECT_EQ(normalizeAudienceTag(QStringLiteral("Free_Purchased 2")), QStringLiteral("freepurchased"));
}

TEST_F(AccountTest, FormatDataLeftAndBytes) {
    // Units step by 1024 and the figure is rounded to a whole number: 1536 / 1024 = 1.5 gives "2
    // KB", and 5e9 / 1024³ is about 4.66 and gives "5 GB". The unit is chosen before rounding, so
    // 1048575 bytes, one short of a megabyte, read "1024 KB" and not "1 MB". Negative amounts
    // count as zero.
    struct Case {
        const char *what;
        std::optional<double> flow;
        const char *expected;
    } cases[] = {{"unlimited", std::nullopt, "∞"}, {"zero", 0.0, "0 B"},          {"negative", -5.0, "0 B"},
                 {"bytes", 1023.0, "1023 B"},      {"one KB", 1024.0, "1 KB"},     {"rounds", 1536.0, "2 KB"},
                 {"below MB", 1048575.0, "1024 KB"}, {"GB", 5e9, "5 GB"},
                 // An allowance beyond the units is data left, shown at the largest count a byte total holds.
                 {"beyond units", 1e30, "8 EB"}};
    // No user and a user without a flow figure are different things: the first has no data left,
    // the second has no limit.
    EXPECT_EQ(account->formatDataLeft(), QStringLiteral("0 B")); // no user
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        User u = signedIn();
        u.flow = c.flow;
        account->setCurrentUser(u);
        EXPECT_EQ(account->formatDataLeft(), QString::fromUtf8(c.expected));
    }
}

TEST_F(AccountTest, PlanTimeLeftIsZeroUnderOneSecond) {
    User u = signedIn();
    // 900 ms is more than nothing but under the one-second threshold. userType() answers "free"
    // for the same remainder, so the two have to keep the same limit.
    u.endTime = at(1'000'000) + milliseconds(900);
    account->setCurrentUser(u);
    EXPECT_EQ(account->planTimeLeft(), milliseconds(0));
    u.endTime = at(1'000'000 + 10);
    account->setCurrentUser(u);
    EXPECT_EQ(account->planTimeLeft(), seconds(10));
}

TEST_F(AccountTest, FlagSettersStoreOnlyWhenTheAudienceChanges) {
    account->setCurrentUser(signedIn());
    // The user goes from "vip" to "new", which is a change of audience, so the flag is written to
    // the preferences.
    account->setNewUserFlag(true);
    Preferences &prefs = world->prefs;
    EXPECT_TRUE(prefs.value(QStringLiteral("isNewUser")).toBool());
    // While the new flag is set the type is "new" whatever the purchase flag says; nothing changes
    // for the audience and the key never gets into the preferences.
    account->setNeverPurchasedFlag(true); // "new" stays "new"
    EXPECT_FALSE(prefs.contains(QStringLiteral("userNeverPurchased")));
}

TEST_F(AccountTest, StoredUserWithoutDataKeepsOnlyRetainedRoles) {
    User admin = signedIn();
    admin.roles = {QStringLiteral("admin")};
    QVariantMap map = QJsonDocument::fromJson(userToJson(admin).toUtf8()).object().toVariantMap();
    // Without its data the stored user cannot be restored as the current one, yet the admin role
    // has to survive in retainedRoles().
    map.remove(QStringLiteral("data"));
    CompositionRoot &r = *world;
    // Parsing the edited map and writing it out again stores the text in the form userToJson()
    // gives it.
    test::runTask(r.secure.write(QStringLiteral("user"), userToJson(parseStoredUser(map))));
    // A holder created afterwards, as the next start would create it.
    CurrentUser user;
    // The second holder gets its own empty CurrentUser, so what it knows after ready() comes from
    // the root's storage and not from the first holder's memory.
    AccountController second(AccountDeps{r.api, r.hosts, r.config, r.prefs, r.secure, r.analytics, r.context, user, r.tunnel,
                                         r.dialogs, r.navigator, r.l10n, r.errors});
    test::runTask(second.ready());
    EXPECT_FALSE(second.current().has_value());
    EXPECT_TRUE(second.retainedRoles().contains(QStringLiteral("admin")));
}

// A configuration that names no pattern.
struct NoConfig : ConfigValues {
    // No value for any key makes the validators fall back on the patterns built into them.
    std::optional<QString> value(const QString &) const override { return std::nullopt; }
};

TEST(Validators, BuiltInPatterns) {
    const NoConfig none;
    EXPECT_TRUE(hasInvalidCharacters(none, QStringLiteral("a#b")));
    EXPECT_TRUE(hasInvalidCharacters(none, QStringLiteral("a;")));
    EXPECT_FALSE(hasInvalidCharacters(none, QString()));
    EXPECT_FALSE(hasInvalidCharacters(none, QStringLiteral("plain")));
    EXPECT_EQ(stripPhoneFormatting(none, QStringLiteral("+86 138-0013-8000")), QStringLiteral("13800138000"));
    EXPECT_EQ(stripPhoneFormatting(none, QStringLiteral("8613800138000")), QStringLiteral("13800138000"));
    // The 86 is removed only at the start of the number. Here it stands behind a zero, so just the
    // dash goes.
    EXPECT_EQ(stripPhoneFormatting(none, QStringLiteral("0861-23")), QStringLiteral("086123"));
    // A phone may hold a leading plus and spaces but no dash, and 16 digits pass where 17 do not.
    // An e-mail needs a dot in its domain. A trailing newline is accepted in a phone and refused
    // in an e-mail.
    struct Case {
        const char *text;
        bool phone;
        bool email;
    } cases[] = {{"+ 1 2 3", true, false},           {"1234567890123456", true, false}, {"12345678901234567", false, false},
                 {"138-0013", false, false},          {"a.b-c+d@mail.example.com", false, true},
                 {"a@localhost", false, false},       {"a@b.cd\n", false, false}, {"12345\n", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isValidPhone(none, QString::fromLatin1(c.text)), c.phone);
        EXPECT_EQ(isValidEmail(none, QString::fromLatin1(c.text)), c.email);
    }
    EXPECT_FALSE(isValidPhone(none, std::nullopt));
}

// A pasted wall of text is no identifier, and checking it costs no stack.
TEST(Validators, LongInputIsNoIdentifier) {
    const NoConfig none;
    // The address has the right shape and fails on its length alone. Input of this size would also
    // show a pattern that recurses once per character.
    const QString email = QString(30000, QLatin1Char('a')) + QStringLiteral("@b.cd");
    EXPECT_FALSE(isValidEmail(none, email));
    const QString phone = QString(60000, QLatin1Char('1'));
    EXPECT_FALSE(isValidPhone(none, stripPhoneFormatting(none, QStringLiteral("+86 ") + phone)));
    // The search for forbidden characters has no length limit: the one at the end, behind 100,000
    // harmless letters, is still found.
    EXPECT_TRUE(hasInvalidCharacters(none, QString(100000, QLatin1Char('a')) + QLatin1Char('#')));
    // At the limit of an address (254 characters) it is still one.
    const QString longest = QString(64, QLatin1Char('a')) + QLatin1Char('@') + QString(185, QLatin1Char('b')) + QStringLiteral(".cd");
    EXPECT_TRUE(isValidEmail(none, longest));
}

} // namespace

/*
 * Pins down how user records are read from three sources: the status reply, the stored JSON and
 * the guest reply. The table tests feed one small JSON text per case to a parser and let the
 * case's own function check the fields that matter, so a case says nothing about the others. The
 * round trip joins the parsers with userToJson. A rule runs through them all: an unset flow means
 * unlimited, so damaged or missing data must end in 0.0 and not in an unset value.
 */
#include "app/foundation/user.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty map.
QVariantMap json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object().toVariantMap(); }
// Gives -1 for a missing time, so that an absent end time fails a comparison with a message
// instead of reading an empty optional.
qint64 secs(const std::optional<Instant> &t) {
    return t ? std::chrono::duration_cast<std::chrono::seconds>(t->time_since_epoch()).count() : -1;
}

// Points are a tenth of the score, cut towards zero: -59 gives -5, where rounding down would give
// -6, and the text "60" gives 6. A time without a zone is read as UTC, while 12:00 at +08:00 is
// 04:00 UTC, hence the 8 * 3600 seconds less.
TEST(UserRecord, StatusReplyFields) {
    struct Case {
        const char *what;
        const char *reply;
        std::function<void(const User &)> check;
    } cases[] = {
        {"unlimited beats allflow", R"({"user":{"flow_infinite":true,"allflow":0}})",
         [](const User &u) { EXPECT_FALSE(u.flow.has_value()); }},
        {"text false and no allflow", R"({"user":{"flow_infinite":"false"}})",
         [](const User &u) { EXPECT_EQ(u.flow, 0.0); }},
        {"negative score", R"({"user":{"score":-59}})", [](const User &u) { EXPECT_EQ(u.point, -5); }},
        {"score text", R"({"user":{"score":"60"}})", [](const User &u) { EXPECT_EQ(u.point, 6); }},
        {"missing score", R"({"user":{}})", [](const User &u) { EXPECT_EQ(u.point, 0); }},
        {"roles text", R"({"user":{"roles":"Admin, VIP"}})",
         [](const User &u) { EXPECT_EQ(u.roles, (QSet<QString>{QStringLiteral("admin"), QStringLiteral("vip")})); }},
        {"end time without zone is UTC", R"({"user":{"endtime":"2024-05-01 12:00:00"}})",
         [](const User &u) { EXPECT_EQ(secs(u.endTime), 1714564800); }},
        {"end time with zone", R"({"user":{"endtime":"2024-05-01T12:00:00+08:00"}})",
         [](const User &u) { EXPECT_EQ(secs(u.endTime), 1714564800 - 8 * 3600); }},
        {"type default and token", R"({"token":{"token":"t","id":7},"user":{"uid":5}})",
         [](const User &u) {
             // The reply names no type, so this is the default. The uid and the token's id arrive
             // as numbers and are kept as text.
             EXPECT_EQ(u.type, QStringLiteral("free"));
             EXPECT_EQ(u.token, QStringLiteral("t"));
             EXPECT_EQ(u.uid, QStringLiteral("5"));
             EXPECT_EQ(u.tokenId(), QStringLiteral("7"));
         }},
        {"user not a map stops reading", R"({"token":{"token":"t"},"user":"x"})",
         [](const User &u) {
             // The token is read although "user" is unusable, so the parser does not reject the
             // whole reply. The flow ends at 0.0, since a broken reply must not look like an
             // unlimited plan.
             EXPECT_EQ(u.token, QStringLiteral("t"));
             EXPECT_FALSE(u.uid.has_value());
             EXPECT_EQ(u.flow, 0.0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.check(parseUserStatus(json(c.reply)));
    }
}

// Damage in a stored record is contained as far as the field allows. A bad point costs only
// itself, a bad "tokens" also costs the roles, and a "data" that is no map makes the whole record
// fall back to its defaults.
TEST(UserRecord, StoredJsonFields) {
    struct Case {
        const char *what;
        const char *stored;
        std::function<void(const User &)> check;
    } cases[] = {
        {"null flow is unlimited", R"({"data":{"a":1},"flow":null})", [](const User &u) { EXPECT_FALSE(u.flow.has_value()); }},
        {"zero flow", R"({"data":{"a":1},"flow":0})", [](const User &u) { EXPECT_EQ(u.flow, 0.0); }},
        {"bad point keeps the rest", R"({"data":{"a":1},"point":"x","uid":"9","flow":3})",
         [](const User &u) {
             // The text "x" is no number and becomes 0, while the uid and the flow beside it are
             // still read.
             EXPECT_EQ(u.point, 0);
             EXPECT_EQ(u.uid, QStringLiteral("9"));
             EXPECT_EQ(u.flow, 3.0);
         }},
        {"data text keeps every default", R"({"data":"x","uid":"9"})",
         [](const User &u) {
             // The uid "9" in the same record is dropped as well, so no half-read identity
             // remains.
             EXPECT_EQ(u.data, User::defaultData());
             EXPECT_FALSE(u.uid.has_value());
         }},
        {"tokens text keeps identity, empties tokens and roles",
         R"({"data":{"a":1},"uid":"9","type":"vip","tokens":"x","roles":["admin"]})",
         [](const User &u) {
             EXPECT_EQ(u.uid, QStringLiteral("9"));
             EXPECT_EQ(u.type, QStringLiteral("vip"));
             EXPECT_TRUE(u.tokens.isEmpty());
             // The roles are a valid list here and are lost all the same, because of the broken
             // "tokens" beside them.
             EXPECT_TRUE(u.roles.isEmpty());
         }},
        {"roles text", R"({"roles":"admin,tester"})",
         [](const User &u) { EXPECT_EQ(u.roles, (QSet<QString>{QStringLiteral("admin"), QStringLiteral("tester")})); }},
        {"missing data is empty", R"({"uid":"1"})", [](const User &u) { EXPECT_TRUE(u.data.isEmpty()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.check(parseStoredUser(json(c.stored)));
    }
}

// What is written must read back equal, including the milliseconds of the end time and the roles,
// which are a set.
TEST(UserRecord, StoredJsonRoundTrip) {
    User u = parseUserStatus(json(R"({"status":"ok","token":{"token":"t","id":3},
        "user":{"uid":"1","name":"n","roles":"admin","score":125,"endtime":"2030-01-02 03:04:05.678","initime":"2024-01-01 00:00:00","allflow":1024}})"));
    const QString text = userToJson(u);
    // The order of the keys is part of the stored form: "data" opens the object, and "token" comes
    // before "tokens".
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\"data\":")));
    EXPECT_LT(text.indexOf(QStringLiteral("\"token\":\"t\"")), text.indexOf(QStringLiteral("\"tokens\"")));
    const User back = parseStoredUser(QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap());
    EXPECT_EQ(back.data, u.data);
    EXPECT_EQ(back.token, u.token);
    EXPECT_EQ(back.uid, u.uid);
    EXPECT_EQ(back.name, u.name);
    EXPECT_EQ(back.roles, u.roles);
    // The score 125 became 12 points on the first reading. Storing keeps the points, so reading
    // back must not divide again, which would give 1.
    EXPECT_EQ(back.point, 12);
    EXPECT_EQ(back.endTime, u.endTime);
    EXPECT_EQ(back.init, u.init);
    EXPECT_EQ(back.flow, u.flow);
    // Unlimited is written as an explicit null, the form the stored-record parser takes as
    // unlimited.
    u.flow.reset();
    EXPECT_TRUE(userToJson(u).contains(QStringLiteral("\"flow\":null")));
}

// The token, uid and roles of a guest sit inside guest.token. Although the access runs until 2099,
// the flow is 0.0 and not unset, and the name stays unset even with a uid present. Roles are
// lowered as elsewhere, "A" to "a".
TEST(UserRecord, GuestReplyIsNeverSignedInAndNeverUnlimited) {
    const User g = parseGuestUser(json(R"({"status":"ok","guest":{"token":{"token":"g","uid":"9","roles":"A"},
        "access":{"oid":"o","end":"2099-01-01 00:00:00"}}})"));
    EXPECT_EQ(g.token, QStringLiteral("g"));
    EXPECT_FALSE(g.name.has_value());
    EXPECT_EQ(g.flow, 0.0);
    EXPECT_EQ(g.type, QStringLiteral("free"));
    EXPECT_TRUE(g.roles.contains(QStringLiteral("a")));
}

} // namespace

/*
 * Sends account requests to a simulated backend through the fixture's client and checks both the
 * replies and what the requests leave behind: sign-in, device entries, plan switch, deletion and
 * guest access. Replies of the dispatch and guest routes go through expectRawReply, which takes
 * whether the request was accepted and the reason if not; the user and plan routes are judged by
 * HTTP status and error message. The requests of one test share one backend, so a row of a case
 * table can see what an earlier row changed, and the order of rows matters.
 */
#include "simtest.h"

#include "sim/core/simcoreproperties.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vesk::test {
namespace {

using SimAccounts = SimTest;

// Collects the ids of the reply's device entries in the order the backend lists them, which the
// callers compare as well. A reply without a "tokens" array gives an empty list, and an entry
// without an id counts as 0.
QList<qint64> deviceIds(const QJsonObject &reply) {
    QList<qint64> ids;
    for (const QJsonValue &e : reply.value(QStringLiteral("tokens")).toArray()) ids << e.toObject().value(QStringLiteral("id")).toInteger();
    return ids;
}

// The rows run in order against the same accounts. The sign-in that gives up device 7 comes last,
// because the rows before it need the full account to hold its two places, 7 and 8.
TEST_F(SimAccounts, AccountCheckAndSignInAnswerByTheCredentials) {
    // A device that holds no place in the full account, so signing in there with the right
    // password still meets the limit. The row with the device of a's sends the same credentials
    // and is accepted.
    const QString other = QStringLiteral("&device=dddddddddddddddddddddddddddddddd");
    struct Case {
        const char *what;
        QString target;
        std::optional<QString> refused; // none: accepted
        std::function<void(const QJsonObject &)> check;
    } cases[] = {
        {"e-mail account", kDispatch + "catuser&name=free@example.com&password=free-pass-1&type=email" + other, std::nullopt, nullptr},
        {"unknown e-mail", kDispatch + "catuser&name=nobody@example.com&password=x&type=email" + other, "not found", nullptr},
        {"unknown phone", kDispatch + "catuser&name=8613900000000&password=x&type=phone" + other, "not found phone", nullptr},
        {"wrong password", kDispatch + "catuser&name=free@example.com&password=wrong&type=email" + other, "invalid user or password", nullptr},
        {"all device places taken", kDispatch + "catuser&name=full@example.com&password=full-pass-1&type=email" + other, "invalid link",
         [](const QJsonObject &r) { EXPECT_EQ(deviceIds(r), (QList<qint64>{7, 8})); }},
        {"a device that holds a place", kDispatch + "catuser&name=full@example.com&password=full-pass-1&type=email&device=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         std::nullopt, nullptr},
        {"phone sign-in", kDispatch + "signin&name=8613812345678&password=phone-pass-1&device_model=pc&device_name=desk&device_os_version=12&type=phone" + other,
         std::nullopt,
         [](const QJsonObject &r) {
             EXPECT_EQ(r.value("user").toObject().value("name").toString(), QStringLiteral("8613812345678"));
             EXPECT_TRUE(r.value("token").toObject().value("token").toString().startsWith(QStringLiteral("tok-")));
             // A new device entry is appended, so the last one belongs to this sign-in; its id
             // must be the id of the token just issued.
             const QJsonObject mine = r.value("tokens").toArray().last().toObject();
             EXPECT_EQ(mine.value("device_name").toString(), QStringLiteral("desk"));
             EXPECT_EQ(mine.value("id").toInteger(), r.value("token").toObject().value("id").toInteger());
         }},
        {"sign-in at the device limit", kDispatch + "signin&name=full@example.com&password=full-pass-1&device_model=pc&device_name=desk&device_os_version=12&type=email" + other,
         "invalid link", nullptr},
        {"sign-in in place of a chosen device", kDispatch + "signin&name=full@example.com&password=full-pass-1&tid=7&device_model=pc&device_name=desk&device_os_version=12&type=email" + other,
         std::nullopt, [](const QJsonObject &r) {
             // The request named tid=7, so the list goes from 7, 8 to 8 and the new entry: the
             // count stays at two and the account never exceeds its limit.
             const QList<qint64> ids = deviceIds(r);
             ASSERT_EQ(ids.size(), 2);
             EXPECT_EQ(ids.first(), 8);
             EXPECT_EQ(ids.last(), r.value("token").toObject().value("id").toInteger());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const SimReply reply = client.get(c.target);
        expectRawReply(reply, !c.refused, c.refused);
        // Runs for refused requests too: the "invalid link" reply still carries the device list,
        // from which a device to replace can be chosen.
        if (c.check) c.check(reply.json());
    }
}

// One session is followed from sign-in to its end. The id of its token is also the id of its
// device entry, which is why deleting the entry by tid is enough to make the token invalid.
TEST_F(SimAccounts, SessionsComeFromTheTokenAndEndWithTheirDeviceEntry) {
    const SimReply signedIn = client.get(kDispatch + "signin&name=vip@example.com&password=vip-pass-1&device_model=pc&device_name=desk"
                                                     "&device_os_version=12&type=email&device=eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
    const QString token = signedIn.json().value("token").toObject().value("token").toString();
    const qint64 tid = signedIn.json().value("token").toObject().value("id").toInteger();
    ASSERT_FALSE(token.isEmpty());

    const SimReply withDevices = client.get(kDispatch + "status&token=" + token + "&devices=1");
    EXPECT_EQ(withDevices.json().value("token").toObject().value("id").toInteger(), tid);
    // 1021 is the entry the account already had; the sign-in added its own behind it.
    EXPECT_EQ(deviceIds(withDevices.json()), (QList<qint64>{1021, tid}));
    // The device list is sent only on request: without devices=1 the same status reply has no
    // "tokens" at all.
    EXPECT_FALSE(client.get(kDispatch + "status&token=" + token).json().contains("tokens"));

    // Another session of the account unbinds this one.
    const SimReply unbound = client.get(QStringLiteral("/api/app/user/token/delete?token=tok-vip&tid=%1").arg(tid));
    EXPECT_EQ(unbound.status, 200);
    EXPECT_EQ(deviceIds(unbound.json().value("data").toObject()), (QList<qint64>{1021}));
    expectRawReply(client.get(kDispatch + "status&token=" + token), false, QStringLiteral("invalid token"));

    // Both rows rely on the deletion above. The second repeats it with the same tid and a valid
    // token, so it gets past the token check and fails with 404 because the entry is gone; an
    // unknown token stops at 401.
    struct Case {
        const char *what;
        QString target;
        int status;
        QString message;
    } failures[] = {
        {"unknown token", QStringLiteral("/api/app/user/token/delete?token=tok-nobody&tid=1021"), 401, QStringLiteral("invalid token")},
        {"entry already gone", QStringLiteral("/api/app/user/token/delete?token=tok-vip&tid=%1").arg(tid), 404, QStringLiteral("not found")},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.what);
        const SimReply reply = client.get(c.target);
        EXPECT_EQ(reply.status, c.status); // the client reads only a non-2xx answer as a failure
        EXPECT_EQ(reply.errorMessage(), c.message);
    }
}

TEST_F(SimAccounts, DeletionAndPlanSwitchActOnTheTokensAccount) {
    const QDateTime end = sim::parseServerDate(user("tok-ending").value("endtime").toString());
    // The plan ends about two hours after now, 7200 seconds, give or take a minute for the time
    // between the backend's clock reading and this one.
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(end), 7200, 60);

    // The last argument limits the scripted refusal to one request. The first row uses it up, so
    // the later "switch" row, with the very same target, reaches the real handling and succeeds.
    backend.setReason(QStringLiteral("/api/app/user_plan/switch"), QStringLiteral("plan locked"), 1);
    struct Case {
        const char *what;
        QString target;
        int status;
        QString message; // the error's message; empty for a success
    } cases[] = {
        {"scripted refusal", QStringLiteral("/api/app/user_plan/switch?token=tok-ending&oid=o107b"), 400, QStringLiteral("plan locked")},
        {"disabled order", QStringLiteral("/api/app/user_plan/switch?token=tok-ending&oid=o107c"), 400, QStringLiteral("not found order")},
        {"another account's order", QStringLiteral("/api/app/user_plan/switch?token=tok-ending&oid=o102"), 400, QStringLiteral("not found order")},
        {"switch", QStringLiteral("/api/app/user_plan/switch?token=tok-ending&oid=o107b"), 200, {}},
        {"unknown token", QStringLiteral("/api/app/user/delete?uid=101&token=tok-nobody"), 401, QStringLiteral("invalid token")},
        {"uid of another account", QStringLiteral("/api/app/user/delete?uid=102&token=tok-free"), 403, QStringLiteral("forbidden")},
        {"deletion", QStringLiteral("/api/app/user/delete?uid=101&token=tok-free"), 200, {}},
    };
    // Refusals come before the request that succeeds. The 403 row needs tok-free to be a valid
    // token still, so the deletion of account 101 has to stay behind it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const SimReply reply = client.get(c.target);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.errorMessage(), c.message);
    }
    // Only the accepted switch shows here; the refused orders o107c and o102 left no trace in the
    // account.
    EXPECT_EQ(user("tok-ending").value("oid").toString(), QStringLiteral("o107b"));
    EXPECT_EQ(user("tok-ending").value("access").toObject().value("type").toString(), QStringLiteral("regular"));
    // Deletion removes both ways in: the token no longer opens a session, and the right e-mail and
    // password now get the answer of an unknown account.
    expectRawReply(client.get(kDispatch + "status&token=tok-free"), false, QStringLiteral("invalid token"));
    expectRawReply(client.get(kDispatch + "catuser&name=free@example.com&password=free-pass-1&type=email"), false, QStringLiteral("not found"));
}

TEST_F(SimAccounts, GuestRequestsMustCarryTheCoresValues) {
    // Builds a guest request in which only the security version and the sign vary, so a refusal in
    // the first three rows can come from nothing but the one value that differs from the good
    // body.
    auto body = [](const char *security, const char *sign) {
        return QJsonDocument(QJsonObject{{"security_version", security}, {"device_name", "desk"}, {"sign", sign}, {"app", "vesk"}})
            .toJson(QJsonDocument::Compact);
    };
    const QByteArray good = body(sim::kSimCoreSecurityVersion, sim::kSimCoreSign);
    struct Case {
        const char *what;
        QByteArray body;
        std::optional<QString> refused;
        // Set for rows that send the good body, which would be accepted otherwise; the loop then
        // scripts the refusal just before sending.
        bool scripted = false; // the refusal is scripted for one request
    } cases[] = {
        {"empty sign", body(sim::kSimCoreSecurityVersion, ""), QStringLiteral("invalid sign")},
        {"another sign", body(sim::kSimCoreSecurityVersion, "forged"), QStringLiteral("invalid sign")},
        {"another security version", body("0", sim::kSimCoreSign), QStringLiteral("invalid sign")},
        {"over the guest limit", good, QStringLiteral("over limit guest"), true},
        {"client address refused", good, QStringLiteral("invalid client ip"), true},
        {"store down", good, QStringLiteral("not connect redis"), true},
        {"no record", good, QStringLiteral("record not found"), true},
        {"guest account", good, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each scripted reason lasts for one request and is consumed by the post that follows. The
        // final row therefore sends the same good body with no reason left over and receives the
        // guest token.
        if (c.scripted) backend.setReason(QStringLiteral("/api/v3/guest/get"), c.refused, 1);
        const SimReply reply = client.postUnsigned(QStringLiteral("/api/v3/guest/get"), c.body);
        if (c.refused) {
            expectRawReply(reply, false, c.refused);
        } else {
            EXPECT_EQ(reply.json().value("guest").toObject().value("token").toObject().value("token").toString(), QStringLiteral("tok-guest"));
        }
    }
    // The guest's token opens a session without a name.
    const QJsonObject status = client.get(kDispatch + "status&token=tok-guest").json();
    EXPECT_EQ(status.value("status").toString(), QStringLiteral("ok"));
    EXPECT_FALSE(status.value("user").toObject().contains("name"));

    // Replaces the guest answer with one that has a token but no access. The reply must leave
    // "access" out as well, rather than fill it in from elsewhere.
    backend.setFixture(QStringLiteral("guest"), QJsonObject{{"status", "ok"}, {"guest", QJsonObject{{"token", QJsonObject{{"token", "tok-guest"}}}}}});
    EXPECT_FALSE(client.postUnsigned(QStringLiteral("/api/v3/guest/get"), good).json().value("guest").toObject().contains("access"));
}

} // namespace
} // namespace vesk::test

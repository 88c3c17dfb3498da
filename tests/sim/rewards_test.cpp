/*
 * Exercises what an account can gain without a checkout: redemption codes, the daily check-in and
 * the exchange of points. run() sends its requests one after another and checks each raw reply.
 * The steps act on the same backend, so an answer often depends on the step before it. user() then
 * reads the account to see what the accepted step changed.
 */
#include "simtest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>

namespace vesk::test {
namespace {

using SimRewards = SimTest;

// One request and its raw reply: accepted, refused with a reason, or refused without one.
struct Step {
    const char *what;
    QString target;
    // Needed beside reason, because a refusal may come without one: false with std::nullopt is the
    // VESK-MUTE case, true with std::nullopt an accepted request.
    bool ok;
    std::optional<QString> reason;
};

void run(const SimClient &client, std::initializer_list<Step> steps) {
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        expectRawReply(client.get(s.target), s.ok, s.reason);
    }
}

TEST_F(SimRewards, RedemptionCodes) {
    const QString end = user("tok-free").value("endtime").toString();
    // VESK-30DAYS works once across accounts: the refused try with tok-nobody leaves it usable,
    // tok-free spends it, and tok-vip is then told it is used up.
    run(client, {
                    {"unknown code", kDispatch + "card&cardno=NOPE&token=tok-free", false, QStringLiteral("not found")},
                    {"used in advance", kDispatch + "card&cardno=VESK-USED&token=tok-free", false, QStringLiteral("used up")},
                    {"refused without a reason", kDispatch + "card&cardno=VESK-MUTE&token=tok-free", false, std::nullopt},
                    {"unknown token", kDispatch + "card&cardno=VESK-30DAYS&token=tok-nobody", false, QStringLiteral("invalid token")},
                    {"accepted", kDispatch + "card&cardno=VESK-30DAYS&token=tok-free", true, std::nullopt},
                    {"used up by the first", kDispatch + "card&cardno=VESK-30DAYS&token=tok-vip", false, QStringLiteral("used up")},
                });
    // The 30 days count from the end date read before the redemption, not from today. daysTo()
    // counts calendar days, so the time of day plays no part.
    EXPECT_EQ(sim::parseServerDate(end).daysTo(sim::parseServerDate(user("tok-free").value("endtime").toString())), 30);
    EXPECT_EQ(user("tok-free").value("access").toObject().value("type").toString(), QStringLiteral("regular"));
}

TEST_F(SimRewards, CheckInOnceADayForFreeAccounts) {
    run(client, {
                    {"paid plan", kDispatch + "checkin&token=tok-vip", false, QStringLiteral("not access")},
                    {"last free order a day ago", kDispatch + "checkin&token=tok-free", true, std::nullopt},
                    {"again", kDispatch + "checkin&token=tok-free", false, QStringLiteral("already checkin")},
                });
    // Drops the check-in made above; its order would block the next one by itself, and the 23-hour
    // case would say nothing about o101.
    backend.resetScript();
    // 23 * 3600 is 82800 seconds, an hour short of a full day, so the account has to be refused.
    ASSERT_TRUE(backend.setAccessPayTime(QStringLiteral("tok-free"), QStringLiteral("o101"), QDateTime::currentDateTimeUtc().addSecs(-23 * 3600)));
    run(client, {{"last free order 23 hours ago", kDispatch + "checkin&token=tok-free", false, QStringLiteral("already checkin")}});
}

TEST_F(SimRewards, PointsExchangeAndHistory) {
    // Plan 13 costs 120 points and 5 remain after one exchange, so the account starts with 125:
    // enough for one exchange but not for a second. The refused tries cost nothing.
    run(client, {
                    {"not a points plan", kDispatch + "exchange&award=five&pid=7&token=tok-free", false, QStringLiteral("not found pid")},
                    {"too dear", kDispatch + "exchange&award=five&pid=15&token=tok-free", false, QStringLiteral("not enough score")},
                    {"exchanged", kDispatch + "exchange&award=five&pid=13&token=tok-free", true, std::nullopt},
                    {"score spent", kDispatch + "exchange&award=five&pid=13&token=tok-free", false, QStringLiteral("not enough score")},
                });
    EXPECT_EQ(user("tok-free").value("score").toString(), QStringLiteral("5"));

    const SimReply history = client.get(QStringLiteral("/api/app/user/points_history?token=tok-free"));
    ASSERT_EQ(history.status, 200);
    const QJsonArray entries = history.json().value("data").toObject().value("points_histories").toArray();
    ASSERT_EQ(entries.size(), 7);
    const QJsonObject newest = entries.first().toObject();
    EXPECT_EQ(newest.value("type").toString(), QStringLiteral("redeem"));
    EXPECT_EQ(newest.value("points").toInteger(), -120);
    EXPECT_EQ(QJsonDocument::fromJson(newest.value("desc").toString().toUtf8()).object().value("name").toObject().value("cn").toString(),
              QStringLiteral("积分一天"));
    int undated = 0, malformed = 0;
    for (const QJsonValue &v : entries) {
        undated += !v.toObject().contains("created");
        const QString desc = v.toObject().value("desc").toString();
        // Counts descriptions that open like a JSON object but don't parse; plain text isn't
        // counted. One such entry and one without a created field must come through the history as
        // they are.
        malformed += desc.startsWith('{') && !QJsonDocument::fromJson(desc.toUtf8()).isObject();
    }
    EXPECT_EQ(undated, 1);
    EXPECT_EQ(malformed, 1);
    const SimReply refused = client.get(QStringLiteral("/api/app/user/points_history?token=tok-nobody"));
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.errorMessage(), QStringLiteral("invalid token"));
}

} // namespace
} // namespace vesk::test

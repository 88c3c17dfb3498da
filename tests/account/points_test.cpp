// The points operations of the account holder against the simulated
// backend, and how history entries are read and ordered.
#include "app/account/accountcontroller.h"
#include "app/account/pointshistory.h"
#include "support/backendtest.h"

#include <QDateTime>
#include <QJsonArray>

using namespace vesk;

namespace {

// Builds a history row as the backend would send it. A field left out is truly absent from the
// map, which the case without a description relies on; a key given twice keeps its last value.
QVariantMap entry(std::initializer_list<std::pair<const char *, QVariant>> fields) {
    QVariantMap m;
    for (const auto &[k, v] : fields) m.insert(QLatin1String(k), v);
    return m;
}

// The type alone picks the activity text, matched with its case, so "Referral" is not applicable.
// The item comes from the description: plain text is taken whole, and JSON yields its name where
// the type allows that form. A redeem expects a name per language, so {"name":"x"} gives no item,
// while the same plain form serves a referral.
TEST(PointsHistoryItem, ActivityAndItemFollowTheTypeAndTheDescription) {
    struct Case {
        const char *what;
        QVariantMap in;
        const char *activity;
        // Empty means the parsed row must lack the item key, not carry an empty text.
        std::optional<QString> item;
    } cases[] = {
        {"referral, plain text", entry({{"type", "referral"}, {"desc", "a friend"}}), "history_user_signup", QStringLiteral("a friend")},
        {"referral, JSON name", entry({{"type", "referral"}, {"desc", R"({"name":"f@example.com"})"}}), "history_user_signup",
         QStringLiteral("f@example.com")},
        {"redeem, only cn", entry({{"type", "redeem"}, {"desc", R"({"name":{"cn":"积分一天"}})"}}), "history_redeem",
         QStringLiteral("积分一天")},
        {"redeem, own language", entry({{"type", "redeem"}, {"desc", R"({"name":{"cn":"积分一天","en":"Points day"}})"}}),
         "history_redeem", QStringLiteral("Points day")},
        {"redeem, name not per language", entry({{"type", "redeem"}, {"desc", R"({"name":"x"})"}}), "history_redeem", std::nullopt},
        {"redeem, malformed JSON", entry({{"type", "redeem"}, {"desc", "{\"name\":"}}), "history_redeem", std::nullopt},
        {"referee_buy, JSON", entry({{"type", "referee_buy"}, {"desc", R"({"name":"b"})"}}), "referee_buy_desc", std::nullopt},
        {"adjustment, plain", entry({{"type", "adjustment"}, {"desc", "Correction"}}), "point_adjustment_desc",
         QStringLiteral("Correction")},
        {"other type", entry({{"type", "Referral"}, {"desc", "x"}}), "not_applicable", QStringLiteral("x")},
        {"no description", entry({{"type", "referral"}}), "history_user_signup", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // With "en" asked for, a name holding both cn and en gives "Points day"; one holding only
        // cn falls back to the Chinese text.
        const QVariantMap out = parsePointsHistoryItem(c.in, QStringLiteral("en"));
        EXPECT_EQ(out.value(QStringLiteral("activity")).toString(), QLatin1String(c.activity));
        EXPECT_EQ(out.contains(QStringLiteral("activityItem")), c.item.has_value());
        if (c.item) {
            EXPECT_EQ(out.value(QStringLiteral("activityItem")).toString(), *c.item);
        }
        // The raw description stays in the row even when no item could be read from it.
        EXPECT_EQ(out.value(QStringLiteral("desc")), c.in.value(QStringLiteral("desc")));
    }
}

TEST(PointsHistoryItem, NewestFirstAndUndatedLast) {
    QList<QVariantMap> list;
    // The two unreadable dates stand apart in the input, so the sort has to move them both behind
    // the dated rows.
    for (const char *created : {"2024-03-01 09:30:00", "", "2024-05-02 10:00:00", "not a date"})
        list << parsePointsHistoryItem(entry({{"created", QString::fromLatin1(created)}, {"type", "referral"}}), QStringLiteral("en"));
    // The expected result keeps the undated rows in input order, which an unstable sort would not
    // promise for rows that compare equal.
    std::stable_sort(list.begin(), list.end(), comparePointsHistoryItems);
    QStringList dates;
    // Undated rows are listed by their raw text, so the empty one and "not a date" can still be
    // told apart.
    for (const QVariantMap &e : list)
        dates << (e.contains(QStringLiteral("date")) ? e.value(QStringLiteral("date")).toDateTime().toString(QStringLiteral("yyyy/MM/dd"))
                                                      : e.value(QStringLiteral("created")).toString());
    // The extra parentheses keep the commas of the braced list from being read as separate macro
    // arguments.
    EXPECT_EQ(dates, (QStringList{"2024/05/02", "2024/03/01", "", "not a date"}));
}

// Starts every case with a session already in place under the token tok-free, which the request
// checks below look for.
class PointsTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        signInAs(QStringLiteral("tok-free"));
    }
    // Lists the matching request targets in the order they were recorded, so first() on the result
    // is the earliest request.
    QStringList targets(const QString &prefix) {
        QStringList out;
        for (const auto &r : sim->requests())
            if (r.target.startsWith(prefix)) out << r.target;
        return out;
    }
};

// One load is checked row by row, then a second one is refused to show that a failure leaves both
// the rows and the session alone.
TEST_F(PointsTest, TheHistoryLoadsSortedAndAMalformedDescriptionVoidsOnlyItsOwnItem) {
    AccountController &account = root().account;
    test::runTask(account.loadPointsHistory());
    EXPECT_FALSE(account.pointsHistoryLoading());
    const QVariantList rows = account.pointsHistory();
    // Fatal on a mismatch, because first() and last() below need a list that is not empty.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.first().toMap().value(QStringLiteral("date")).toDateTime().toString(QStringLiteral("yyyy/MM/dd")),
              QStringLiteral("2024/05/02"));
    EXPECT_FALSE(rows.last().toMap().contains(QStringLiteral("date")));
    // The loop skips every other row, so without this flag a missing malformed row would pass
    // unnoticed.
    bool sawMalformed = false;
    for (const QVariant &v : rows) {
        const QVariantMap e = v.toMap();
        if (e.value(QStringLiteral("desc")).toString() != QLatin1String("{\"name\":")) continue;
        sawMalformed = true;
        // The row's other fields are still read; only the item is lost to the broken JSON.
        EXPECT_EQ(e.value(QStringLiteral("points")).toInt(), -50);
        EXPECT_FALSE(e.contains(QStringLiteral("activityItem")));
    }
    EXPECT_TRUE(sawMalformed);
    // The token travels as a query value of its own.
    EXPECT_EQ(targets(QStringLiteral("/api/app/user/points_history")).size(), 1);
    EXPECT_TRUE(targets(QStringLiteral("/api/app/user/points_history")).first().startsWith(
        QStringLiteral("/api/app/user/points_history?token=tok-free&")));

    // A failed load keeps the rows and clears the flag.
    sim->setReason(QStringLiteral("/api/app/user/points_history"), QStringLiteral("system busy"), 1);
    // This load meets the scripted refusal. "system busy" is an ordinary failure, so the user
    // stays signed in.
    test::runTask(account.loadPointsHistory());
    EXPECT_FALSE(account.pointsHistoryLoading());
    EXPECT_EQ(account.pointsHistory().size(), 6);
    EXPECT_TRUE(account.isSignedIn());
}

// The cases share one account and run in order. The accepted exchange stands last because it
// spends the balance, and the dear one first because the request check at the end reads the
// earliest target.
TEST_F(PointsTest, AnExchangeEndsDoneFailedOrWithTheSession) {
    struct Case {
        const char *what;
        const char *pid;
        // Two levels of absence: an empty outer value scripts nothing and lets the backend decide,
        // while an empty inner value scripts a refusal that gives no reason.
        std::optional<std::optional<QString>> scripted; // a refusal the backend is told to give
        RequestOutcome<QVariantMap>::Kind kind;
        QString message;
    } cases[] = {
        {"too dear", "15", std::nullopt, RequestOutcome<QVariantMap>::Kind::Failed, QStringLiteral("not enough score")},
        {"other words", "13", std::optional<QString>(QStringLiteral("Not enough score")), RequestOutcome<QVariantMap>::Kind::Failed,
         QStringLiteral("Not enough score")},
        {"no reason", "13", std::optional<QString>(), RequestOutcome<QVariantMap>::Kind::Failed,
         root().l10n.translate(QStringLiteral("unexpected_error"))},
        {"session ended", "13", std::optional<QString>(QStringLiteral("invalid token")),
         RequestOutcome<QVariantMap>::Kind::SessionEnded, QString()},
        {"accepted", "13", std::nullopt, RequestOutcome<QVariantMap>::Kind::Done, QString()},
    };
    AccountController &account = root().account;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The script is good for one request, so the refusal of one case does not reach the next.
        if (c.scripted) sim->setReason(QStringLiteral("/light/dispatch/v2?cmd=exchange"), *c.scripted, 1);
        const auto outcome = test::runTask(account.exchangePoints(QLatin1String(c.pid)));
        EXPECT_EQ(outcome.kind, c.kind);
        // A finished exchange and an ended session both carry an empty message, so the kind is
        // what tells them apart.
        EXPECT_EQ(outcome.message(), c.message);
        if (c.kind == RequestOutcome<QVariantMap>::Kind::Done) {
            // The refresh brought the new balance: 125 - 120 leaves 5, shown as 0.
            EXPECT_EQ(account.current()->point, 0);
            EXPECT_EQ(outcome.value->value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        }
    }
    const QStringList sent = targets(QStringLiteral("/light/dispatch/v2?cmd=exchange"));
    // Calling first() on an empty list is undefined, so the test stops here if nothing was sent.
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.first().startsWith(QStringLiteral("/light/dispatch/v2?cmd=exchange&award=five&pid=15&token=tok-free&")))
        << sent.first().toStdString();
}

} // namespace

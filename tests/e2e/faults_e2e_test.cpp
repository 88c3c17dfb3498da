// The real client against a backend whose status, node-list and
// configuration endpoints fail in one way at a time: it keeps answering,
// keeps the signed-in user, reaches a drawn home screen, and fetches again
// once the backend is well.
#include "homefixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <string>

namespace vesk::test {
namespace {

struct FaultCase {
    const char *name;
    sim::Fault fault;
};

sim::Fault statusFault(int status, QByteArray body) {
    sim::Fault f;
    f.status = status;
    f.body = std::move(body);
    return f;
}

const FaultCase kCases[] = {
    {"http500", statusFault(500, {})},
    {"notJson", statusFault(200, "<html><body><h1>Sign in to the network</h1></body></html>")},
    {"jsonArray", statusFault(200, "[{\"status\":\"fail\",\"user\":{\"uid\":0}}]")},
    {"twoMegabytes", statusFault(200, QByteArray(2 * 1024 * 1024, 'x'))},
    {"closedMidAnswer", [] { sim::Fault f; f.cut = true; return f; }()},
    {"neverAnswered", [] { sim::Fault f; f.hang = true; return f; }()},
};

const char *const kFailingEndpoints[] = {"/light/dispatch/v2?cmd=status", "/light/dispatch/v2?cmd=nodev2",
                                        "/light/dispatch/v2?cmd=const"};

class FaultsE2e : public HomeE2e, public ::testing::WithParamInterface<FaultCase> {
protected:
    // Every answer of the automation socket comes within two seconds: the
    // client's event loop never waits on the backend.
    bool responsive(const QJsonObject &request, QJsonObject *answer = nullptr) {
        const std::optional<QJsonObject> got = vesk.sendWithin(request, std::chrono::seconds(2));
        if (answer && got) *answer = *got;
        return got.has_value();
    }
    QString routeName() {
        QJsonObject answer;
        if (!responsive({{"cmd", "route"}}, &answer)) return QStringLiteral("<no answer>");
        return answer.value("value").toObject().value("name").toString();
    }
    int requestsTo(const QString &cmd) {
        int n = 0;
        for (const auto &r : backend.requests()) n += r.target.startsWith(QStringLiteral("/light/dispatch/v2?cmd=") + cmd + '&');
        return n;
    }
};

TEST_P(FaultsE2e, ClientStaysResponsiveKeepsTheUserAndRecovers) {
    for (const char *endpoint : kFailingEndpoints) backend.setFault(QString::fromLatin1(endpoint), GetParam().fault);
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    ASSERT_TRUE(vesk.writePreferences(preferences));
    ASSERT_TRUE(vesk.launch(configPath()));

    // Start-up ends on the home screen while every answer stays bad; the
    // socket answers each question in time all along.
    QElapsedTimer clock;
    clock.start();
    QString route;
    int unanswered = 0;
    while (clock.elapsed() < 90'000) {
        route = routeName();
        if (route == QLatin1String("<no answer>")) ++unanswered;
        if (route == QLatin1String("home")) break;
        QTest::qWait(200);
    }
    EXPECT_EQ(unanswered, 0);
    ASSERT_EQ(route, QStringLiteral("home"));
    QJsonObject account;
    ASSERT_TRUE(responsive({{"cmd", "account"}}, &account));
    EXPECT_TRUE(account.value("value").toObject().value("signedIn").toBool()) << "the failed answers signed the user out";
    EXPECT_GE(requestsTo(QStringLiteral("status")), 1);
    shoot(QStringLiteral("fault-") + QString::fromLatin1(GetParam().name)); // no blank screen

    // Once the backend is well, the node list screen fetches the list again
    // (a fetch still waiting out its bound is joined, then asked again on the
    // next visit, as a user would).
    backend.clearFaults();
    const int before = requestsTo(QStringLiteral("nodev2"));
    bool listed = false;
    for (int visit = 0; visit < 8 && !listed; ++visit) {
        ASSERT_TRUE(responsive({{"cmd", "go"}, {"location", "/"}}));
        ASSERT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("home"); }));
        ASSERT_TRUE(click("nodePanel"));
        ASSERT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("nodes"); }));
        listed = test::waitUntil([&] {
            return !value({{"cmd", "nodeSelection"}}).toObject().value("regions").toArray().isEmpty();
        }, std::chrono::seconds(5));
    }
    EXPECT_TRUE(listed) << "no node list after the backend recovered";
    EXPECT_GT(requestsTo(QStringLiteral("nodev2")), before);
    ASSERT_TRUE(responsive({{"cmd", "account"}}, &account));
    EXPECT_TRUE(account.value("value").toObject().value("signedIn").toBool());
}

INSTANTIATE_TEST_SUITE_P(Endpoints, FaultsE2e, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk::test

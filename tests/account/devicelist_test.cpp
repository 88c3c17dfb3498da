#include "support/backendtest.h"

#include "app/account/accountcontroller.h"
#include "app/account/devicelistpage.h"
#include "sim/backend/simusers.h"

#include <QJsonArray>

using namespace vesk;

namespace {

// The device list's state over the root's services against the simulated
// backend; no window, so the dialogs it opens are listed by the service.
class DeviceListTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        test::runTask(root().account.ready());
    }
    DeviceListDeps deps() {
        CompositionRoot &r = root();
        return DeviceListDeps{r.account, r.prompts, r.analytics, r.context, r.dialogs, r.navigator, r.l10n, r.errors};
    }
    int devicePolls() {
        int n = 0;
        for (const auto &r : sim->requests())
            n += r.target.startsWith(QStringLiteral("/light/dispatch/v2?cmd=status&")) && r.target.contains(QStringLiteral("&devices=1"));
        return n;
    }
};

TEST_F(DeviceListTest, APageOpenedDuringAnUnbindFetchesOnceTheAccountIsFree) {
    // Another device than the fixture's own entry names, so that one can go.
    root().context.setDeviceId(QStringLiteral("fedcba9876543210fedcba9876543210"));
    ASSERT_TRUE(test::runTask(root().account.accountSignIn(QStringLiteral("free@example.com"), QStringLiteral("free-pass-1"))).done());
    const QString account = sim->users().accountNamed(QStringLiteral("free@example.com"));
    QString other;
    for (const QJsonValue &e : sim->users().devices(account))
        if (e.toObject().value(QStringLiteral("device")).toString() != root().context.deviceId())
            other = QString::number(e.toObject().value(QStringLiteral("id")).toInteger());
    ASSERT_FALSE(other.isEmpty());
    sim::Fault slow;
    slow.delayMs = 1000;
    slow.times = 1;
    sim->setFault(QStringLiteral("/api/app/user/token/delete"), slow);
    sim->clearRequests();

    auto unbinding = root().account.unbindDevice(other);
    ASSERT_TRUE(root().account.busy());
    DeviceListPageState page(deps(), {});
    EXPECT_TRUE(page.busy());
    EXPECT_EQ(devicePolls(), 0); // the holder is taken: the fetch waits
    EXPECT_TRUE(test::runTask(std::move(unbinding)).done());
    ASSERT_TRUE(test::waitUntil([&] { return !page.busy() && !page.rows().isEmpty(); }));
    EXPECT_EQ(devicePolls(), 1);
    // Fetched after the unbind: only this device's own entry is left.
    ASSERT_EQ(page.rows().size(), 1);
    EXPECT_TRUE(page.rows().first().toMap().value(QStringLiteral("current")).toBool());
}

// The removal is the page's own: the unbind's end fetches nothing again,
// and the progress bar goes with the unbind.
TEST_F(DeviceListTest, ASuccessfulUnbindRemovesItsRowWithoutAnotherPoll) {
    signInAs(QStringLiteral("tok-full"));
    root().context.setDeviceId(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    sim->clearRequests();
    DeviceListPageState page(deps(), {});
    ASSERT_TRUE(test::waitUntil([&] { return !page.busy() && page.rows().size() == 2; }));
    ASSERT_EQ(devicePolls(), 1);
    int accountChanges = 0;
    QObject watch; // ends the count before the tear-down's changes
    QObject::connect(&root().account, &AccountController::changed, &watch, [&] { ++accountChanges; });
    int row = -1;
    for (int i = 0; i < page.rows().size(); ++i)
        if (!page.rows().at(i).toMap().value(QStringLiteral("current")).toBool()) row = i;
    ASSERT_GE(row, 0);
    page.unbind(row);
    EXPECT_TRUE(page.rows().at(row).toMap().value(QStringLiteral("loading")).toBool());
    EXPECT_TRUE(page.busy());
    ASSERT_TRUE(test::waitUntil([&] { return page.rows().size() == 1 && !page.busy(); }));
    EXPECT_TRUE(page.rows().first().toMap().value(QStringLiteral("current")).toBool());
    EXPECT_EQ(accountChanges, 0);
    EXPECT_EQ(sim->requestCount(QStringLiteral("/api/app/user/token/delete")), 1);
    EXPECT_EQ(devicePolls(), 1);
}

} // namespace

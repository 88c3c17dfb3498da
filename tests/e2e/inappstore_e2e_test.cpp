// The in-app purchase path in this build, which is not sold through a store:
// a store link that asks for the store's products keeps the web plan lists,
// and the store is only asked whether it can sell.
#include "homefixture.h"

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

class InAppStoreE2e : public HomeE2e {
protected:
    QJsonObject inAppStore() { return value({{"cmd", "inAppStore"}}).toObject(); }
    QJsonObject store() { return value({{"cmd", "store"}}).toObject(); }
    QJsonObject find(const QString &name) { return value({{"cmd", "find"}, {"objectName", name}}).toObject(); }
};

TEST_F(InAppStoreE2e, StoreLinkWithShowIapKeepsTheWebPlanListsAndOnlyAsksForAvailability) {
    storeUser(QStringLiteral("tok-free"), QStringLiteral("101"));
    storeNode(false);
    launch();
    EXPECT_FALSE(inAppStore().value("appStoreMode").toBool());
    send({{"cmd", "go"}, {"location", "/store?showIAP=1"}});
    ASSERT_TRUE(test::waitUntil([&] { return store().value("plans").toInt() > 0; }, std::chrono::seconds(20)))
        << QJsonDocument(store()).toJson().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return inAppStore().value("storeAvailable").isBool(); }, std::chrono::seconds(20)));
    const QJsonObject s = inAppStore();
    EXPECT_FALSE(s.value("storeAvailable").toBool());
    EXPECT_EQ(s.value("products").toInt(), 0);
    EXPECT_FALSE(s.value("storeProductsPage").toBool());
    // The web plan cards, and no store status line.
    EXPECT_TRUE(test::waitUntil([&] { return find(QStringLiteral("planCard_8")).value("visible").toBool(); }));
    EXPECT_FALSE(find(QStringLiteral("storeProductsStatus")).value("visible").toBool());
}

} // namespace

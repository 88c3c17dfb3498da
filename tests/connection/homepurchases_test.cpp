#include "hometestsupport.h"

#include "app/account/accountcontroller.h"
#include "app/store/storepurchases.h"

using namespace vesk;

namespace {

class HomePurchasesTest : public test::HomeTest {
protected:
    // Hands the store one update; true when the client handled it.
    bool delivered() {
        int handled = 0;
        auto c = QObject::connect(&root().purchases, &StorePurchases::updateHandled, [&] { ++handled; });
        StorePurchase p;
        p.productId = QStringLiteral("vip.month");
        p.purchaseId = QStringLiteral("t1");
        p.status = StorePurchase::Status::Canceled;
        p.pendingCompletion = true;
        world->store->deliver({p});
        QCoreApplication::processEvents();
        QObject::disconnect(c);
        return handled > 0;
    }
};

// The home screen listens to the store's purchase stream in a build sold
// through the store, and only while the user is signed in.
TEST_F(HomePurchasesTest, PurchaseStreamIsFollowedWhileSignedInInAStoreBuild) {
    root().context.setAppStoreMode(false);
    makeHome();
    EXPECT_FALSE(delivered());
    home.reset();

    root().context.setAppStoreMode(true);
    makeHome();
    EXPECT_TRUE(delivered());
    account.signedIn = false;
    emit root().account.changed();
    EXPECT_FALSE(delivered());
    account.signedIn = true;
    emit root().account.changed();
    EXPECT_TRUE(delivered());
    home.reset();
    EXPECT_FALSE(delivered());
}

} // namespace

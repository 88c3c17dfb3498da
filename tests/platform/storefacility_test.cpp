#include "platform/unavailablestorefacility.h"
#include "support/asynctest.h"

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::runTask;

namespace {

// Asked anything, the store of a build without one says it is not there, so
// that no caller takes its silence for an empty shop or a purchase under way.
TEST(UnavailableStoreFacility, AnswersUnavailableToEveryQuestion) {
    UnavailableStoreFacility store;
    int updates = 0;
    QObject::connect(&store, &StoreFacility::purchasesUpdated, [&] { ++updates; });
    EXPECT_FALSE(runTask(store.isAvailable()));

    const StoreProductQuery query = runTask(store.queryProducts({QStringLiteral("vip.month")}));
    EXPECT_TRUE(query.products.isEmpty());
    ASSERT_TRUE(query.error.has_value());
    EXPECT_FALSE(query.error->isEmpty());

    const StoreBuyOutcome buy = runTask(store.buy(QStringLiteral("vip.month"), QStringLiteral("abc"), false));
    EXPECT_FALSE(buy.started);
    EXPECT_FALSE(buy.error.isEmpty());

    runTask(store.completePurchase(StorePurchase{}));
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 0);
}

} // namespace

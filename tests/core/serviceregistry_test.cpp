/*
 * Exercises the service registry with three small types that serve as keys: registration of
 * asynchronous, dependent and ready-made entries, waiting for them all, replacement, and a factory
 * that fails. The registry is one instance shared by the whole process, so it is cleared before
 * and after each test.
 */
#include "app/foundation/serviceregistry.h"
#include "support/asynctest.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;
using vesk::test::runTask;

namespace {
struct First { int v = 1; };
struct Second { int v = 2; };
struct Dependent { int v = 3; };

class ServiceRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ServiceRegistry::instance().clear(); }
    void TearDown() override { ServiceRegistry::instance().clear(); }
};
} // namespace

TEST_F(ServiceRegistryTest, KeepsRegistrationOrderAndWaitsForAsyncEntries) {
    auto &r = ServiceRegistry::instance();
    // The factory suspends for 30 ms, so First is unfinished when isReady is asked below, and so
    // is Dependent, which needs it.
    r.registerAsync<First>("First", []() -> QCoro::Task<std::shared_ptr<First>> {
        co_await QCoro::sleepFor(30ms);
        co_return std::make_shared<First>();
    });
    r.registerDependent<Dependent, First>("Dependent", [] { return std::make_shared<Dependent>(); });
    r.registerInstance<Second>("Second", std::make_shared<Second>());
    EXPECT_FALSE(r.isReady<First>());
    EXPECT_FALSE(r.isReady<Dependent>());
    runTask(r.allReady());
    // The order is that of registration, not of completion: Second was ready from the start and
    // still comes last.
    EXPECT_EQ(r.order(), (QStringList{"First", "Dependent", "Second"}));
    ASSERT_TRUE(r.get<Dependent>());
    EXPECT_EQ(r.get<First>()->v, 1);
}

TEST_F(ServiceRegistryTest, ReassignmentReplacesOnlyWhenAllowed) {
    auto &r = ServiceRegistry::instance();
    r.registerInstance<Second>("Second", std::make_shared<Second>());
    // By default, registering a type a second time throws.
    EXPECT_THROW(r.registerInstance<Second>("Second", std::make_shared<Second>()), std::logic_error);
    r.setAllowReassignment(true);
    auto replacement = std::make_shared<Second>();
    replacement->v = 9;
    r.registerInstance<Second>("Second", replacement);
    EXPECT_EQ(r.get<Second>()->v, 9);
    EXPECT_EQ(r.order().size(), 1);
}

TEST_F(ServiceRegistryTest, FailingFactoryFailsTheWaitInsteadOfHanging) {
    auto &r = ServiceRegistry::instance();
    r.registerAsync<First>("First", []() -> QCoro::Task<std::shared_ptr<First>> {
        co_await QCoro::sleepFor(5ms);
        throw std::runtime_error("no preferences");
    });
    EXPECT_THROW(runTask(r.allReady()), std::runtime_error);
}

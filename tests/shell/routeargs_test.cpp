#include "app/account/accountroutes.h"
#include "app/store/storeroutes.h"
#include "fakes/fakecountrylist.h"
#include "platform/lazyphonenumbers.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

#include <QUrl>

using namespace vesk;

namespace {
// The route arguments as the features registered them with the root.
class RegisteredRouteArgs : public ::testing::Test {
protected:
    QVariantMap argsOf(const QString &route, const QString &location, const QVariant &extra = {}) {
        const ScreenRoute *screen = world->screens.find(route);
        if (!screen || !screen->arguments) {
            ADD_FAILURE() << "no arguments registered for " << route.toStdString();
            return {};
        }
        return screen->arguments(RouteParams::from(QUrl(location), extra));
    }
    test::TestRoot world;
};
} // namespace

TEST_F(RegisteredRouteArgs, ScreensReadTheirParameters) {
    struct Case {
        const char *route;
        const char *location;
        const char *key;
        QVariant expected;
    } cases[] = {
        {"login", "/login", "prev", "login"},
        {"login", "/login?prev=menu", "prev", "login"}, // prev only from an extra map
        {"login", "/login?name=a@b.c&password=secret", "name", "a@b.c"},
        {"login", "/login?name=a@b.c&password=secret", "password", QVariant()}, // a link never fills in a password
        {"register", "/register?code=12-34ab", "code", "1234"},
        {"register", "/register", "code", QVariant()},
        {"code", "/code", "type", "register"},
        {"nodes", "/nodes?type=vip", "initialTab", 2},
        {"nodes", "/nodes?type=regular", "initialTab", 1},
        {"nodes", "/nodes", "initialTab", 0},
        {"store", "/store?type=vip", "vip", true},
        {"store", "/store?devices=3", "devices", qint64(3)},
        {"store", "/store?devices=3x", "devices", QVariant()},
        {"store", "/store", "showIAP", false},
        {"store", "/store?showIAP=ON", "showIAP", true},
        {"paymentStatus", "/paymentStatus", "status", "not_receive"},
        {"paymentStatus", "/paymentStatus?url=u", "link", "u"},
        {"faq", "/faq", "contain", false},
        {"faq", "/faq?contain=1&title=Help", "title", "Help"},
        // A link names the order only; the payment comes from the checkout.
        {"paymentPending", "/paymentPending?oid=o1&payurl=x&mode=QRCODE&amount=5", "oid", "o1"},
        {"paymentPending", "/paymentPending?oid=o1&payurl=x&mode=QRCODE&amount=5", "payUrl", QVariant()},
        {"paymentPending", "/paymentPending?amount=12", "amount", QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.location) + " " + c.key);
        const QVariant got = argsOf(c.route, c.location).value(c.key);
        if (!c.expected.isValid()) EXPECT_FALSE(got.isValid()) << got.toString().toStdString();
        else EXPECT_EQ(got, c.expected) << got.toString().toStdString();
    }
    EXPECT_EQ(argsOf("login", "/login", QVariantMap{{"prev", "menu"}}).value("prev"), "menu");
    EXPECT_FALSE(argsOf("login", "/login", QVariantMap{{"password", "secret"}}).contains("password"));
    // A name no feature registers has no screen to take arguments.
    EXPECT_EQ(world->screens.find("nosuch"), nullptr);
}
TEST(RouteArgs, PendingPaymentDeadline) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'000'000'000'000, Qt::UTC);
    const auto withExpire = parsePendingPayment(RouteParams::from(QUrl("/p?payurl=x&expire=10"), {}), now);
    EXPECT_EQ(withExpire.deadline - now.toMSecsSinceEpoch(), 9 * 60 * 1000);
    const auto without = parsePendingPayment(RouteParams::from(QUrl("/p?expire=soon"), {}), now);
    EXPECT_EQ(without.deadline - now.toMSecsSinceEpoch(), 5 * 60 * 1000);
    EXPECT_FALSE(without.expire.has_value());
    // A payment map is overridden by the texts given beside it.
    const auto merged = parsePendingPayment(
        RouteParams{{{"payment", QVariantMap{{"oid", "old"}, {"payurl", "p"}}}, {"oid", "new"}}, true}, now);
    EXPECT_EQ(merged.orderId, "new");
    EXPECT_EQ(merged.payUrl, "p");
}

TEST_F(RegisteredRouteArgs, PhoneNumbers) {
    // The phone-number library itself says which countries share a code.
    const LazyPhoneNumbers phones(std::make_shared<FakeCountryList>());
    struct Case {
        std::optional<QString> phone, iso, dial;
        std::optional<QString> number, wantDial, wantCountry;
    } cases[] = {
        {"+8613800000000", std::nullopt, std::nullopt, "+8613800000000", "+86", "CN"},
        // A given dial code without a country is shortened once like any other.
        {"13800000000", std::nullopt, "86", "+8613800000000", std::nullopt, std::nullopt},
        {"+8613800000000", "CN", "+86", "+8613800000000", "+86", "CN"},
        {"+4420000000", std::nullopt, std::nullopt, "+4420000000", "+44", "GB"},
        // A country that shares its code with the list's first keeps the code.
        {"+15145550000", "CA", std::nullopt, "+15145550000", "+1", "CA"},
        {"5145550000", "CA", "1", "+15145550000", "+1", "CA"},
        {"+77012345678", "KZ", "+7", "+77012345678", "+7", "KZ"},
        {"+999", std::nullopt, std::nullopt, "+999", std::nullopt, std::nullopt},
        {"12345", std::nullopt, std::nullopt, "12345", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.phone.value_or("-").toStdString());
        const auto got = makePhoneRouteArgs(c.phone, c.iso, c.dial, phones);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->phoneNumber, c.number);
        EXPECT_EQ(got->dialCode, c.wantDial);
        EXPECT_EQ(got->countryCode, c.wantCountry);
    }
    EXPECT_FALSE(makePhoneRouteArgs(std::nullopt, std::nullopt, std::nullopt, phones).has_value());
    // No name and a phone number: the sign-up form is a phone form.
    const auto reg = argsOf("register", "/register?phone=%2B8613800000000");
    EXPECT_EQ(reg.value("isPhone"), true);
    EXPECT_EQ(reg.value("phone").toMap().value("countryCode"), "CN");
}

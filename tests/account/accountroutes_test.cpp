#include "app/account/accountroutes.h"
#include "fakes/fakecountrylist.h"
#include "platform/lazyphonenumbers.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// A country dialled with a code that the route's own list files under a
// neighbour, or not at all, keeps that code and itself; the phone-number
// library, not a list kept by hand, says who shares a code.
TEST(PhoneRouteArgs, EveryCountryOfASharedDialCodeKeepsCodeAndCountry) {
    const LazyPhoneNumbers phones(std::make_shared<FakeCountryList>());
    struct Case {
        const char *phone, *iso, *dial;
        std::optional<QString> wantDial, wantCountry;
    } cases[] = {
        {"5145550000", "CA", "+1", "+1", "CA"},
        {"7875550000", "PR", "+1", "+1", "PR"},
        {"8765550000", "JM", "+1", "+1", "JM"},
        {"8095550000", "DO", "1", "+1", "DO"},
        {"7012345678", "KZ", "+7", "+7", "KZ"},
        {"7797123456", "JE", "+44", "+44", "JE"},
        {"+447797123456", "JE", nullptr, "+44", "JE"},
        // A code the list does not know at all.
        {"712345678", "TZ", "+255", "+255", "TZ"},
        {"+255712345678", "tz", nullptr, "+255", "tz"},
        // The list's own country for its code.
        {"2025550000", "US", "+1", "+1", "US"},
        {"+447700900123", nullptr, nullptr, "+44", "GB"},
        // A country that is not dialled with the code loses the code, as before.
        {"7700900123", "FR", "+44", std::nullopt, "FR"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.phone) + " " + (c.iso ? c.iso : "-"));
        const auto opt = [](const char *s) { return s ? std::optional<QString>(QString::fromLatin1(s)) : std::nullopt; };
        const std::optional<PhoneRouteArgs> got = makePhoneRouteArgs(opt(c.phone), opt(c.iso), opt(c.dial), phones);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->dialCode, c.wantDial);
        EXPECT_EQ(got->countryCode, c.wantCountry);
    }
}

// The library is loaded when first asked: a number of the country the
// route's list names for its code, or without a country, never asks it.
TEST(PhoneRouteArgs, TheListsOwnCountriesLeaveThePhoneLibraryUnloaded) {
    const LazyPhoneNumbers unloadable(std::make_shared<FakeCountryList>(), QStringLiteral("/nonexistent/libvesk-phonenumbers.so"));
    const auto cn = makePhoneRouteArgs(QStringLiteral("13800000000"), QStringLiteral("CN"), QStringLiteral("+86"), unloadable);
    ASSERT_TRUE(cn.has_value());
    EXPECT_EQ(cn->dialCode, QStringLiteral("+86"));
    const auto gb = makePhoneRouteArgs(QStringLiteral("+447700900123"), std::nullopt, std::nullopt, unloadable);
    ASSERT_TRUE(gb.has_value());
    EXPECT_EQ(gb->countryCode, QStringLiteral("GB"));
    EXPECT_FALSE(makePhoneRouteArgs(std::nullopt, QStringLiteral("CN"), QStringLiteral("+86"), unloadable).has_value());
}

} // namespace

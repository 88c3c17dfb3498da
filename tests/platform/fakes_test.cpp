#include "fakes/fakeflagsource.h"
#include "fakes/fakeimagecache.h"
#include "fakes/fakephonenumbers.h"
#include "fakes/fakecountrylist.h"
#include "platform/lazyphonenumbers.h"

#include <gtest/gtest.h>

using namespace vesk;

// Tests of the application lean on the fakes (the other fakes are included so
// that they keep compiling against their interfaces): the phone fake answers
// what the real layer answers for the countries and cases it covers.
TEST(Fakes, PhoneNumbersAgreeWithTheRealLayer) {
    const test::FakePhoneNumbers fake;
    const LazyPhoneNumbers real(std::make_shared<FakeCountryList>());
    for (const char *iso : {"CN", "us", "GB", "ZZ"}) EXPECT_EQ(fake.dialCode(iso), real.dialCode(iso)) << iso;
    for (const char *dial : {"+86", "+999"}) EXPECT_EQ(fake.regionsForDialCode(dial), real.regionsForDialCode(dial)) << dial;
    // The fake knows fewer countries per code, with the same main one.
    for (const char *dial : {"+1", "44"}) EXPECT_EQ(fake.regionsForDialCode(dial).first(), real.regionsForDialCode(dial).first()) << dial;
    const struct {
        const char *text, *iso;
    } numbers[] = {{"13812345678", "CN"}, {"+86 138 1234 5678", ""}, {"1381234567", "CN"}, {"2015550123", "US"}, {"+1 201 555 0123", "CA"}, {"x", "CN"}};
    for (const auto &n : numbers) {
        SCOPED_TRACE(std::string(n.text) + " / " + n.iso);
        EXPECT_EQ(fake.parse(n.text, n.iso), real.parse(n.text, n.iso));
        EXPECT_EQ(fake.isValid(n.text, n.iso), real.isValid(n.text, n.iso));
        EXPECT_EQ(fake.format(n.text, n.iso, PhoneFormat::E164), real.format(n.text, n.iso, PhoneFormat::E164));
    }
}

/*
 * Checks how LazyPhoneNumbers maps between countries, dial codes and phone numbers, and how it
 * parses, validates and formats them. The tests build the object with a small fake list of country
 * names, while the dial codes and number plans come from a library loaded when a call first needs
 * it. Country names therefore follow the fake list, and everything numeric follows the real plans.
 * The last test covers where that library is looked for and what happens when it cannot be loaded.
 */
#include "fakes/fakecountrylist.h"
#include "platform/lazyphonenumbers.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;

namespace {

// The gaps are deliberate: GB is named in English but not in zh_hans, and XK is in neither table.
// The countries test needs both gaps to reach the two steps of the name fallback.
std::shared_ptr<FakeCountryList> names() {
    auto list = std::make_shared<FakeCountryList>();
    list->names[QStringLiteral("en")] = {{"CN", "China"}, {"GB", "United Kingdom"}, {"US", "United States"}};
    list->names[QStringLiteral("zh_hans")] = {{"CN", QStringLiteral("中国")}};
    return list;
}

} // namespace

TEST(PhoneNumbers, DialCodesOfCountriesAndCountriesOfDialCodes) {
    const LazyPhoneNumbers phones(names());
    const struct {
        const char *iso;
        std::optional<QString> dial;
    } dials[] = {{"CN", "+86"}, {"cn", "+86"}, {"GB", "+44"}, {"AI", "+1"}, {"XK", "+383"},
                 {"ZZ", std::nullopt}, {"C1", std::nullopt}, {"CHN", std::nullopt}, {"", std::nullopt}, {"../", std::nullopt}};
    // An unknown or malformed code has to give nullopt, not an empty string, since the comparison
    // is between optionals. The lower-case "cn" shows that case is ignored.
    for (const auto &c : dials) EXPECT_EQ(phones.dialCode(QString::fromUtf8(c.iso)), c.dial) << c.iso;

    const QStringList one = phones.regionsForDialCode(QStringLiteral("+1"));
    // Stops the test on an empty list, because first() may not be called on one.
    ASSERT_FALSE(one.isEmpty());
    EXPECT_EQ(one.first(), "US"); // the plan's main country leads
    EXPECT_TRUE(one.contains("CA") && one.contains("AI"));
    // The plus sign is optional here: "44" finds the same plan as "+44" would.
    EXPECT_EQ(phones.regionsForDialCode(QStringLiteral("44")).first(), "GB");
    EXPECT_EQ(phones.regionsForDialCode(QStringLiteral("+86")), QStringList{"CN"});
    // Global services (+800) belong to no country; other texts are no dial code.
    for (const char *none : {"+800", "+999", "+", "", "+8 6", "8a", "+1234", "-1"})
        EXPECT_TRUE(phones.regionsForDialCode(QString::fromUtf8(none)).isEmpty()) << none;
}

TEST(PhoneNumbers, ReadsNationalAndInternationalNumbers) {
    const LazyPhoneNumbers phones(names());
    const struct {
        const char *text, *iso;
        std::optional<ParsedPhoneNumber> want;
    } cases[] = {
        {"138 1234 5678", "CN", ParsedPhoneNumber{"+8613812345678", "+86", "CN", "13812345678"}},
        {"+86 138-1234-5678", "", ParsedPhoneNumber{"+8613812345678", "+86", "CN", "13812345678"}},
        {"+86 (138) 1234.5678", "GB", ParsedPhoneNumber{"+8613812345678", "+86", "CN", "13812345678"}},
        {"020 7946 0958", "gb", ParsedPhoneNumber{"+442079460958", "+44", "GB", "2079460958"}}, // trunk 0 dropped
        // The plan's number decides the country, not the country it was typed for.
        {"+1 264 497 1234", "US", ParsedPhoneNumber{"+12644971234", "+1", "AI", "2644971234"}},
        // A number no plan accepts stays with the country it was typed for...
        {"555 0100", "CA", ParsedPhoneNumber{"+15550100", "+1", "CA", "5550100"}},
        // ...or goes to its dial code's main country.
        {"+1 555 0100", "", ParsedPhoneNumber{"+15550100", "+1", "US", "5550100"}},
        {"13812345678", "", std::nullopt}, // national without a country
        {"hello", "CN", std::nullopt},
        {"", "CN", std::nullopt},
        {"+999 1234 5678", "", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.iso);
        // Compares the whole result at once: full number, dial code, country and national digits.
        // For "020 7946 0958" typed for "gb", the leading 0 goes, leaving 2079460958, and +44 in
        // front gives +442079460958, with the country reported in upper case.
        EXPECT_EQ(phones.parse(QString::fromUtf8(c.text), QString::fromUtf8(c.iso)), c.want);
    }
}

TEST(PhoneNumbers, ValidatesAndFormatsByTheCountrysPlan) {
    const LazyPhoneNumbers phones(names());
    const struct {
        const char *text, *iso;
        bool valid;
    } validity[] = {
        {"13812345678", "CN", true},     {"+86 138 1234 5678", "CN", true},
        {"1381234567", "CN", false},     {"138123456789", "CN", false}, // one digit short, one too many
        {"+442079460958", "CN", false},  {"+442079460958", "GB", true}, // a British number is no Chinese one
        {"13812345678", "", false},      {"13812345678", "C1", false},
        {"07400 123456", "GB", true},    {"2644971234", "AI", true},
    };
    // Validity is asked for one given country, so the same +442079460958 fails for CN and passes
    // for GB. A missing or malformed country gives false, not an exception.
    for (const auto &c : validity)
        EXPECT_EQ(phones.isValid(QString::fromUtf8(c.text), QString::fromUtf8(c.iso)), c.valid) << c.text << " / " << c.iso;

    EXPECT_EQ(phones.format(QStringLiteral("13812345678"), QStringLiteral("CN"), PhoneFormat::International), "+86 138 1234 5678");
    EXPECT_EQ(phones.format(QStringLiteral("+8613812345678"), QString(), PhoneFormat::National), "138 1234 5678");
    // National format puts back the trunk 0 that parsing drops: +44 2079460958 becomes 020 7946
    // 0958. No country is needed, as the +44 already names the plan.
    EXPECT_EQ(phones.format(QStringLiteral("+442079460958"), QString(), PhoneFormat::National), "020 7946 0958");
    EXPECT_EQ(phones.format(QStringLiteral("020-7946-0958"), QStringLiteral("GB"), PhoneFormat::E164), "+442079460958");
    EXPECT_FALSE(phones.format(QStringLiteral("no number"), QStringLiteral("GB"), PhoneFormat::E164).has_value());
}

TEST(PhoneNumbers, CountriesCarryDialCodesAndNamesInTheLanguage) {
    const LazyPhoneNumbers phones(names());
    const QList<PhoneCountry> chinese = phones.countries(QStringLiteral("zh_hans"));
    // The fake list names three countries at most, so a count above 200 shows that the entries
    // come from the number plans and the list merely supplies names.
    EXPECT_GT(chinese.size(), 200);
    EXPECT_TRUE(std::is_sorted(chinese.begin(), chinese.end(), [](const auto &a, const auto &b) { return a.isoCode < b.isoCode; }));
    // Gives an empty PhoneCountry for a code that is not in the list, so a missing country fails
    // the comparison below instead of dereferencing end().
    auto find = [&](const char *iso) {
        const auto it = std::find_if(chinese.begin(), chinese.end(), [&](const PhoneCountry &c) { return c.isoCode == iso; });
        return it == chinese.end() ? PhoneCountry{} : *it;
    };
    EXPECT_EQ(find("CN"), (PhoneCountry{"CN", "+86", QStringLiteral("中国")}));
    EXPECT_EQ(find("GB"), (PhoneCountry{"GB", "+44", "United Kingdom"})); // English where the language has no name
    EXPECT_EQ(find("XK"), (PhoneCountry{"XK", "+383", "XK"}));          // the code where the list has none
    for (const PhoneCountry &c : chinese) EXPECT_EQ(CountryList::normaliseCode(c.isoCode), c.isoCode);
}

TEST(PhoneNumbers, LoadedFromTheLibraryBesideThePlatformLayers) {
    // Built beside libvesk-platform.so, as it is installed.
    EXPECT_TRUE(LazyPhoneNumbers::defaultLibraryPath().endsWith(QStringLiteral("/lib/libvesk-phonenumbers.so")));
    EXPECT_TRUE(QFileInfo::exists(LazyPhoneNumbers::defaultLibraryPath()));
    // Without it, the call that needs the numbers fails, and fails again.
    const LazyPhoneNumbers missing(names(), QStringLiteral("/nonexistent/libvesk-phonenumbers.so"));
    // Building the object with a bad path succeeded above; the error appears at the first call.
    // The second call must throw too: a false from isValid would read as a bad number when nothing
    // was checked.
    EXPECT_THROW(missing.dialCode(QStringLiteral("CN")), std::runtime_error);
    EXPECT_THROW(missing.isValid(QStringLiteral("13812345678"), QStringLiteral("CN")), std::runtime_error);
}

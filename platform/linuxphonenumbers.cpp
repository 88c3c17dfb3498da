/*
 * Puts libphonenumber behind Qt types. Country codes pass through regionOf(), and parse(),
 * isValid() and format() share read() to turn text into the library's number. Only countries()
 * uses the country list, for display names. The C function at the end creates the object for a
 * caller that finds it by symbol name.
 */
#include "platform/linuxphonenumbers.h"
#include "platform/countrylist.h"
#include "platform/phonenumbersentry.h"

#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <list>
#include <set>

namespace vesk {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// The library owns this single instance; it must not be deleted.
PhoneNumberUtil &util() { return *PhoneNumberUtil::GetInstance(); }

// The library's name for "no country": numbers must then carry their dial code.
const std::string kUnknownRegion = "ZZ";

// An unusable code is mapped, not refused: dialCode() and isValid() turn the unknown region away,
// while parse() and format() go on and can still read text such as "+44...".
std::string regionOf(const QString &isoCode) {
    const QString code = CountryList::normaliseCode(isoCode);
    return code.isEmpty() ? kUnknownRegion : code.toStdString();
}

QString plus(int dialCode) { return QLatin1Char('+') + QString::number(dialCode); }

// "+86", "86": the number; anything else none.
std::optional<int> readDialCode(const QString &text) {
    const QStringView digits = text.startsWith(QLatin1Char('+')) ? QStringView(text).mid(1) : QStringView(text);
    // "+" alone is refused, and the limit of three digits keeps toInt() far from overflow.
    if (digits.isEmpty() || digits.size() > 3) return std::nullopt;
    // Only ASCII digits pass, so a sign, a space or digits of another script give none: "+86"
    // becomes 86, "+-8" nothing.
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return digits.toInt();
}

std::optional<PhoneNumber> read(const QString &text, const QString &isoCode) {
    PhoneNumber number;
    if (util().Parse(text.toStdString(), regionOf(isoCode), &number) != PhoneNumberUtil::NO_PARSING_ERROR) return std::nullopt;
    return number;
}

} // namespace

LinuxPhoneNumbers::LinuxPhoneNumbers(std::shared_ptr<CountryList> names) : m_names(std::move(names)) {}

std::optional<QString> LinuxPhoneNumbers::dialCode(const QString &isoCode) const {
    const std::string region = regionOf(isoCode);
    if (region == kUnknownRegion) return std::nullopt;
    const int code = util().GetCountryCodeForRegion(region);
    // The library answers 0 for a region it does not know.
    if (code == 0) return std::nullopt;
    return plus(code);
}

QStringList LinuxPhoneNumbers::regionsForDialCode(const QString &dialCode) const {
    const std::optional<int> code = readDialCode(dialCode);
    if (!code) return {};
    // One dial code can serve several countries: "+1" yields the United States, Canada and others.
    std::list<std::string> regions;
    util().GetRegionCodesForCountryCallingCode(*code, &regions);
    QStringList out;
    for (const std::string &region : regions) {
        // Global services (+800, +882...) are listed under "001", no country.
        const QString iso = CountryList::normaliseCode(QString::fromStdString(region));
        if (!iso.isEmpty()) out << iso;
    }
    return out;
}

QList<PhoneCountry> LinuxPhoneNumbers::countries(const QString &language) const {
    std::set<std::string> regions;
    util().GetSupportedRegions(&regions);
    QList<PhoneCountry> out;
    for (const std::string &region : regions) { // std::set: ordered by code
        const QString iso = QString::fromStdString(region);
        std::optional<QString> name = m_names->name(iso, language);
        // Asked only when the wanted language gave no name; if English has none either, the code
        // itself is shown.
        if (!name) name = m_names->name(iso, QStringLiteral("en"));
        out << PhoneCountry{iso, plus(util().GetCountryCodeForRegion(region)), name.value_or(iso)};
    }
    return out;
}

std::optional<ParsedPhoneNumber> LinuxPhoneNumbers::parse(const QString &text, const QString &isoCode) const {
    const std::optional<PhoneNumber> number = read(text, isoCode);
    if (!number) return std::nullopt;
    std::string e164, national, region;
    util().Format(*number, PhoneNumberUtil::E164, &e164);
    util().GetNationalSignificantNumber(*number, &national);
    util().GetRegionCodeForNumber(*number, &region);
    const int code = number->country_code();
    // A number can parse and yet fit no region's plan. The country it was typed for is then kept
    // if its dial code agrees, else the main region of the dial code is taken. With dial code 1,
    // "CA" stays "CA", while "DE" (49) gives way to "US".
    if (region == kUnknownRegion) {
        const std::string typedFor = regionOf(isoCode);
        if (typedFor != kUnknownRegion && util().GetCountryCodeForRegion(typedFor) == code) region = typedFor;
        else util().GetRegionCodeForCountryCode(code, &region);
    }
    // Global services ("001") have no country.
    const QString iso = CountryList::normaliseCode(QString::fromStdString(region));
    // The unknown region is itself two letters, so it needs its own test beside the empty one.
    if (iso.isEmpty() || region == kUnknownRegion) return std::nullopt;
    // The national part stays text, so that a significant leading zero, as in Italian numbers,
    // survives.
    return ParsedPhoneNumber{QString::fromStdString(e164), plus(code), iso, QString::fromStdString(national)};
}

// Stricter than parse(): a country is required and the number must belong to it, so a good "+44"
// number is not valid for "DE".
bool LinuxPhoneNumbers::isValid(const QString &text, const QString &isoCode) const {
    const std::string region = regionOf(isoCode);
    if (region == kUnknownRegion) return false;
    const std::optional<PhoneNumber> number = read(text, isoCode);
    return number && util().IsValidNumberForRegion(*number, region);
}

std::optional<QString> LinuxPhoneNumbers::format(const QString &text, const QString &isoCode, PhoneFormat style) const {
    // Formatting needs only text that parses, not a valid number; callers who care ask isValid()
    // as well.
    const std::optional<PhoneNumber> number = read(text, isoCode);
    if (!number) return std::nullopt;
    PhoneNumberUtil::PhoneNumberFormat how = PhoneNumberUtil::E164;
    switch (style) {
    case PhoneFormat::International: how = PhoneNumberUtil::INTERNATIONAL; break;
    case PhoneFormat::National: how = PhoneNumberUtil::NATIONAL; break;
    case PhoneFormat::E164: how = PhoneNumberUtil::E164; break;
    }
    std::string out;
    util().Format(*number, how, &out);
    return QString::fromStdString(out);
}

} // namespace vesk

// The entry point LazyPhoneNumbers looks up (platform/phonenumbersentry.h).
extern "C" __attribute__((visibility("default"))) vesk::PhoneNumbers *vesk_create_phone_numbers(
    const std::shared_ptr<vesk::CountryList> &names) {
    // The caller receives ownership of the raw pointer. The new object shares ownership of the
    // country list, keeping it alive.
    return new vesk::LinuxPhoneNumbers(names);
}
// The entry point's signature is the one LazyPhoneNumbers calls it by.
[[maybe_unused]] static constexpr vesk::CreatePhoneNumbers kPhoneNumbersEntry = &vesk_create_phone_numbers;

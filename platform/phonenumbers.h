#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// A country of the phone input's country picker.
struct PhoneCountry {
    QString isoCode;  // upper-case two-letter code, "CN"
    QString dialCode; // with its "+", "+86"
    QString name;     // in the language asked for
    bool operator==(const PhoneCountry &) const = default;
};

// A phone number read from what a user typed.
struct ParsedPhoneNumber {
    QString international; // "+" and the digits (E.164), "+8613812345678"
    QString dialCode;      // "+86"
    QString isoCode;       // the country the number belongs to
    QString national;      // the number without its dial code, "13812345678"
    bool operator==(const ParsedPhoneNumber &) const = default;
};

enum class PhoneFormat {
    International, // "+86 138 1234 5678"
    National,      // "138 1234 5678", with the country's trunk prefix where it dials one
    E164,          // "+8613812345678"
};

// The phone-number facts the phone input needs: dial codes of countries,
// validation and formatting by the numbering plan of each country.
//
// Country codes are two ASCII letters in either case; a code of another shape
// is never looked up. Dial codes are one to three digits with or without a
// leading "+". A number is read as international when it starts with "+" (or
// an international call prefix of the country given), else as a national number
// of that country; spaces, hyphens, dots and brackets are ignored.
class PhoneNumbers {
public:
    virtual ~PhoneNumbers() = default;

    // The dial code of a country, "+86" for "CN"; none for a country without one.
    virtual std::optional<QString> dialCode(const QString &isoCode) const = 0;
    // The countries dialled with this code, the code's main country first
    // ("US" for "+1", then the other countries of that plan); empty for a code
    // no country has.
    virtual QStringList regionsForDialCode(const QString &dialCode) const = 0;
    // Every country with a dial code, with its name in the application
    // language ("en", "zh_hans"), ordered by the two-letter code.
    virtual QList<PhoneCountry> countries(const QString &language) const = 0;

    // The number typed, for the country given; none when it cannot be a phone
    // number of a country (no digits, too short, a dial code of no country, or
    // a national number without a country). A number that no country's plan
    // accepts is put under the country it was typed for when that country has
    // its dial code, else under the dial code's main country.
    virtual std::optional<ParsedPhoneNumber> parse(const QString &text, const QString &isoCode) const = 0;
    // Whether the text is a valid number of that country by its numbering plan
    // (right length and leading digits).
    virtual bool isValid(const QString &text, const QString &isoCode) const = 0;
    // The number written in the style; none when it cannot be read.
    virtual std::optional<QString> format(const QString &text, const QString &isoCode, PhoneFormat style) const = 0;
};

} // namespace vesk

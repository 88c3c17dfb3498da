#pragma once
#include "platform/phonenumbers.h"

#include <memory>

namespace vesk {

class CountryList;

// Phone numbers by the system's libphonenumber and its numbering-plan data;
// country names from the country list, the English name standing in for a
// language without one and the two-letter code for a country the list does
// not know (Ascension Island "AC", Kosovo "XK").
class LinuxPhoneNumbers : public PhoneNumbers {
public:
    explicit LinuxPhoneNumbers(std::shared_ptr<CountryList> names);

    std::optional<QString> dialCode(const QString &isoCode) const override;
    QStringList regionsForDialCode(const QString &dialCode) const override;
    QList<PhoneCountry> countries(const QString &language) const override;
    std::optional<ParsedPhoneNumber> parse(const QString &text, const QString &isoCode) const override;
    bool isValid(const QString &text, const QString &isoCode) const override;
    std::optional<QString> format(const QString &text, const QString &isoCode, PhoneFormat style) const override;

private:
    std::shared_ptr<CountryList> m_names;
};

} // namespace vesk

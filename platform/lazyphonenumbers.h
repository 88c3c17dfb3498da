#pragma once
#include "platform/phonenumbers.h"

#include <QString>

#include <memory>
#include <mutex>

namespace vesk {

class CountryList;

// The phone numbers of LinuxPhoneNumbers, from a library of their own
// (libvesk-phonenumbers.so beside libvesk-platform.so) that is loaded when
// first asked. Only the account form needs them, and libphonenumber with
// protobuf and abseil beneath it would otherwise be bound at every start, about
// 4 ms before the first frame. A library that cannot be loaded throws
// std::runtime_error from the call that needed it.
class LazyPhoneNumbers : public PhoneNumbers {
public:
    // libraryPath empty: the library beside this one.
    explicit LazyPhoneNumbers(std::shared_ptr<CountryList> names, QString libraryPath = {});
    ~LazyPhoneNumbers() override;

    std::optional<QString> dialCode(const QString &isoCode) const override;
    QStringList regionsForDialCode(const QString &dialCode) const override;
    QList<PhoneCountry> countries(const QString &language) const override;
    std::optional<ParsedPhoneNumber> parse(const QString &text, const QString &isoCode) const override;
    bool isValid(const QString &text, const QString &isoCode) const override;
    std::optional<QString> format(const QString &text, const QString &isoCode, PhoneFormat style) const override;

    // Where the library is looked for by default.
    static QString defaultLibraryPath();

private:
    const PhoneNumbers &loaded() const;

    std::shared_ptr<CountryList> m_names;
    QString m_libraryPath;
    mutable std::mutex m_mutex;
    mutable std::unique_ptr<PhoneNumbers> m_loaded;
};

} // namespace vesk

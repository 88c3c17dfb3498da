#pragma once
#include <memory>

namespace vesk {

class CountryList;
class PhoneNumbers;

// The phone number library's file and its one entry point: a new
// LinuxPhoneNumbers over the country names, owned by the caller.
inline constexpr auto kPhoneNumbersLibrary = "libvesk-phonenumbers.so";
inline constexpr auto kCreatePhoneNumbersSymbol = "vesk_create_phone_numbers";
using CreatePhoneNumbers = PhoneNumbers *(*)(const std::shared_ptr<CountryList> &names);

} // namespace vesk

#pragma once
#include "app/account/accountform.h"
#include "app/account/devicelistpage.h"
#include "app/account/loginpage.h"
#include "app/ui/routeparams.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace vesk {

class PhoneNumbers;
class ScreenRoutes;

struct PhoneRouteArgs {
    std::optional<QString> phoneNumber;
    std::optional<QString> dialCode;
    std::optional<QString> countryCode;
    QVariantMap toMap() const;
    bool operator==(const PhoneRouteArgs &) const = default;
};

// Country of a dial code ("+" included) in the phone input's country list.
std::optional<QString> lookupDialCode(const QString &dialCode);

// phones: asked which countries share a dial code with the list's own.
std::optional<PhoneRouteArgs> makePhoneRouteArgs(const std::optional<QString> &phone, const std::optional<QString> &isoCode,
                                                 const std::optional<QString> &dialCode, const PhoneNumbers &phones);

// The arguments of the account pages ("login", "code", "register", "unbind").
QVariantMap loginRouteArguments(const RouteParams &p);
QVariantMap codeRouteArguments(const RouteParams &p, const QString &route, const PhoneNumbers &phones);
QVariantMap unbindRouteArguments(const RouteParams &p);

// The account pages: login, the two steps of the account form and the
// device list with their states; the account page's view comes with its
// own screen.
void registerAccountRoutes(ScreenRoutes &routes, LoginDeps login, DeviceListDeps devices, AccountFormDeps form);

} // namespace vesk

#pragma once
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vesk {

// The parameters of one navigation: the extra when it is a map, else the
// query of the location (all texts).
struct RouteParams {
    QVariantMap values;
    bool fromExtra = false;

    static RouteParams from(const QUrl &location, const QVariant &extra);
    std::optional<QString> text(const QString &key) const;
    QString text(const QString &key, const QString &fallback) const;
    // isTruthy of the parameter; none when it is missing.
    std::optional<bool> flag(const QString &key) const;
};

struct PhoneRouteArgs {
    std::optional<QString> phoneNumber;
    std::optional<QString> dialCode;
    std::optional<QString> countryCode;
    QVariantMap toMap() const;
    bool operator==(const PhoneRouteArgs &) const = default;
};

// Country of a dial code ("+" included) in the phone input's country list.
using DialCodeLookup = std::function<std::optional<QString>(const QString &dialCode)>;
void setDialCodeLookup(DialCodeLookup lookup); // empty restores the built-in list
std::optional<QString> lookupDialCode(const QString &dialCode);

std::optional<PhoneRouteArgs> makePhoneRouteArgs(const std::optional<QString> &phone, const std::optional<QString> &isoCode,
                                                 const std::optional<QString> &dialCode);

struct PlanRouteArgs {
    std::optional<QString> type;
    bool vip = false;
    bool showIAP = false;
    std::optional<QString> id;
    std::optional<QString> pid;
    std::optional<qint64> devices;
    QVariantMap toMap() const;
};

struct PendingPayment {
    QString orderId;
    QString payUrl;
    bool qrCode = false;
    QString method;
    qint64 amount = 0;
    std::optional<qint64> expire;
    qint64 deadline = 0; // epoch milliseconds
    QVariantMap toMap() const;
};

struct PaymentStatusArgs {
    QString status;
    std::optional<QString> link;
    std::optional<bool> success;
    QVariantMap toMap() const;
};

PlanRouteArgs parsePlanRouteArgs(const RouteParams &p);
PendingPayment parsePendingPayment(const RouteParams &p, const QDateTime &now = QDateTime::currentDateTimeUtc());
PaymentStatusArgs parsePaymentStatusArgs(const RouteParams &p);
// 1 for "regular", 2 for "vip", 0 otherwise.
int nodeListInitialTab(const std::optional<QString> &type);

// The arguments of a route's screen as a map for its page. Throws when the
// parameters cannot be read; the router then shows the not-found page.
QVariantMap buildRouteArguments(const QString &routeName, const RouteParams &p);

} // namespace vesk

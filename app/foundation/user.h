#pragma once
#include "app/foundation/apitext.h"

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace vesk {

// The account the application works for: signed in, a guest, or an identity
// kept after an administrator signed out. A plain value; the account holder
// owns the one current instance.
struct User {
    static QVariantMap defaultData();

    QVariantMap data = defaultData();
    QString token;
    QVariantList tokens; // device entries, one map per signed-in device
    std::optional<QString> app;
    std::optional<QString> uid;
    std::optional<QString> oid;
    std::optional<QString> name;
    QString type = QStringLiteral("free");
    QSet<QString> roles;
    qint64 point = 0;
    std::optional<Instant> endTime;
    std::optional<Instant> init;
    std::optional<double> flow = 0.0; // bytes left; none means unlimited

    // The identifier of this device's entry in tokens ("token"."id" of data).
    QString tokenId() const;
    // "User { data: " + data + "}"
    QString toString() const;
};

// Whether the backend's reason says the plan ran out ("not time", "not flow").
bool planRanOut(const QVariantMap &data);
// A signed-in account: a uid other than "0", a name and a token, and a status
// of "ok" or a plan that ran out.
bool isSignedIn(const User &user);

// From the JSON kept under the secure key "user".
User parseStoredUser(QVariantMap stored);
// From a status or sign-in answer; the whole answer becomes data.
User parseUserStatus(const QVariantMap &reply);
// From the guest account answer.
User parseGuestUser(const QVariantMap &reply);
// The stored JSON form, keys in their fixed order.
QString userToJson(const User &user);

// The text form of any JSON value: none for a missing or null value, the
// decimal digits of a whole number, compact JSON of a map or a list.
std::optional<QString> jsonTextForm(const QVariant &value);

// A decimal number text without going through locale rules; none when it
// does not parse.
std::optional<double> parseDecimal(const QString &text);

} // namespace vesk

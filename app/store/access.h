#pragma once
#include "app/foundation/apitext.h"
#include "app/foundation/orderedjson.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace vesk {

// One of the signed-in user's orders. Money is in integer cents.
struct Access {
    std::optional<QString> oid;
    QString name;
    QString type;
    std::optional<QString> state;
    std::optional<QString> payNum;
    std::optional<Instant> payTime;
    std::optional<QVariantMap> payAmount;
    qint64 rmb = 0;
    qint64 time = 0; // seconds
    std::optional<Instant> end;
    qint64 secondsLeft = 0;
    qint64 link = 0;

    QString toString() const;
};

// Reads one entry of "accesses" at the moment now; never fails.
Access parseAccess(const QVariantMap &entry, const QString &lang, Instant now);
OrderedMap accessToMap(const Access &access);
// Negative when a goes first: newest payment first, orders without a payment
// time last; two orders without one are equal.
int compareAccesses(const Access &a, const Access &b);

} // namespace vesk

#pragma once
#include "app/foundation/orderedjson.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace vesk {

// The store's view of a product matched to a plan (in-app purchase builds).
struct StoreProductInfo {
    QString productId;
    QString name;
    QString displayPrice;
    QString amount;
    bool subscription = false;
    std::optional<int> periodUnits;
    std::optional<QString> periodUnit;
};

// One purchasable plan of the backend's price list. Money is in integer cents.
struct Plan {
    std::optional<QString> id;
    std::optional<QString> pid;
    QString type;
    QString method;
    QString rawName;
    double weight = 100;
    std::optional<QVariantMap> price;
    qint64 rmb = 0;
    qint64 rmb_display = 0;
    qint64 time_display = 0; // minutes
    bool popular = false;
    bool recommended = false;
    qint64 time = 0;         // minutes, bonus included
    qint64 bonusTime = 0;    // minutes
    qint64 flow = 0;         // bytes; negative means unlimited
    qint64 link = 0;         // devices
    std::optional<QString> desc;
    QStringList storeProductIds; // in the order of the desc list, no repeats
    std::optional<StoreProductInfo> storeProduct;

    // The name in a language.
    QString name(const QString &lang) const;
    QString toString() const;
};

// Reads one entry of "prices"; never fails. storeProducts: whether the build
// sells through the platform store (product identifiers are read only then).
Plan parsePlan(const QVariantMap &entry, bool storeProducts = false, const QString &channel = QStringLiteral("seo"));
OrderedMap planToMap(const Plan &plan);
// Negative when a goes first: lighter weight, then dearer, then higher pid.
int comparePlans(const Plan &a, const Plan &b);
// The name of a plain or per-language raw name.
QString planName(const QString &rawName, const QString &lang);

} // namespace vesk

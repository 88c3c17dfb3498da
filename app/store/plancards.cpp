/*
 * Turns a plan into the map of ready-made texts that its card shows. Values of the matched store
 * product replace the plan's own only in store mode and only when a product was matched; otherwise
 * the name comes from the plan and the duration from its minutes. Nothing is kept between calls,
 * so the card holds the language of the moment it was built.
 */
#include "app/store/plancards.h"

#include "app/account/formatbytes.h"
#include "app/foundation/localisationcontroller.h"
#include "app/store/planprice.h"

namespace vesk {

namespace {
constexpr qint64 kMinutesPerDay = 1440;
} // namespace

QVariantMap planCard(const Plan &plan, const QString &type, const LocalisationController &l10n, bool storeMode) {
    const bool storeNamed = storeMode && plan.storeProduct;
    const QString name = storeNamed ? plan.storeProduct->name : plan.name(l10n.language());
    // A negative flow means unlimited; a size that cannot be formatted leaves the amount empty.
    const QString data = plan.flow < 0 ? l10n.translate(QStringLiteral("unlimited"))
                                       : formatBytes(double(plan.flow)).value_or(QString());
    const QString devices =
        l10n.translate(plan.link == 1 ? QStringLiteral("plan_device") : QStringLiteral("plan_device_plural"),
                       {{QStringLiteral("count"), plan.link}}) +
        QStringLiteral(", ") + l10n.translate(QStringLiteral("plan_data"), {{QStringLiteral("data"), data}});

    const bool subscription = storeNamed && plan.storeProduct->subscription;
    QString unit = QStringLiteral("day");
    // Whole days only: 2000 minutes count as 1 day.
    qint64 count = plan.time / kMinutesPerDay;
    // A subscription shows the store's billing period instead of the plan's time.
    if (subscription) {
        unit = plan.storeProduct->periodUnit.value_or(QStringLiteral("day"));
        count = plan.storeProduct->periodUnits.value_or(count);
    }
    // The unit forms both the key and the placeholder names: "month" with a count of 3 uses
    // "months_display", filled with "months" = 3 and the translated "month_unit". A new unit
    // therefore needs both translations.
    const QString duration = l10n.translate(unit + QStringLiteral("s_display"),
                                            {{unit + QStringLiteral("s"), count},
                                             {unit + QStringLiteral("_unit"), l10n.translate(unit + QStringLiteral("_unit"))}});
    // With a time of 44640 and a time_display of 43200 the duration says 31 days, the struck
    // number is 30 and the bonus 1. Subscriptions show no bonus, as their duration does not come
    // from these minutes.
    const bool bonus = !subscription && plan.bonusTime >= 1;
    const qint64 displayDays = plan.time_display / kMinutesPerDay;

    QString ribbon;
    // A plan that is both recommended and popular shows only the recommended ribbon.
    if (plan.recommended) ribbon = l10n.translate(QStringLiteral("plan_recommended"));
    else if (plan.popular) ribbon = l10n.translate(QStringLiteral("plan_special"));

    // Absent values become empty strings, so an empty struckDays, bonus, listPrice or ribbon
    // stands for nothing to show. The badge and the vip flag follow the type passed in, not the
    // plan's own type field, and each type needs a badge image named after it.
    return {{QStringLiteral("id"), plan.id.value_or(QString())},
            {QStringLiteral("pid"), plan.pid.value_or(QString())},
            {QStringLiteral("name"), name},
            {QStringLiteral("devices"), devices},
            {QStringLiteral("duration"), duration},
            {QStringLiteral("struckDays"), bonus ? QString::number(displayDays) : QString()},
            {QStringLiteral("bonus"), bonus ? l10n.translate(QStringLiteral("plan_time_bonus"),
                                                             {{QStringLiteral("days"), displayDays},
                                                              {QStringLiteral("days_bonus"), plan.bonusTime / kMinutesPerDay}})
                                            : QString()},
            {QStringLiteral("price"), formatPlanPrice(plan, storeMode)},
            {QStringLiteral("listPrice"), hasListPrice(plan, storeMode) ? listPriceText(plan, storeMode) : QString()},
            {QStringLiteral("ribbon"), ribbon},
            {QStringLiteral("vip"), type == QLatin1String("vip")},
            {QStringLiteral("badge"), QStringLiteral("qrc:/assets/images/icons/") + type + QStringLiteral("_badge.png")}};
}

} // namespace vesk

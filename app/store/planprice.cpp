/*
 * Reads plan prices as integer cents, scales them by device count and turns them into display
 * text. Amounts from the price map pass through planPrice, which has wholeUnits parse them digit
 * by digit, so no rounding creeps in. There 0 also stands for a missing or unreadable price, so
 * listPlanPrice checks the keys itself before it asks. The text functions prefer the store's own
 * price text in store mode and fall back to formatCents.
 */
#include "app/store/planprice.h"

#include "app/foundation/user.h"

namespace vesk {

namespace {

// A decimal text cut toward zero to whole units, without floating point
// ("1990.9" reads 1990); none when it is no decimal number.
std::optional<qint64> wholeUnits(const QString &text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool negative = false;
    if (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+')) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? t : t.left(dot);
    const QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
    // One side of the dot may be empty: ".5" reads 0 and "5." reads 5, but a lone "." or a bare
    // sign is no number.
    if (whole.isEmpty() && fraction.isEmpty()) return std::nullopt;
    for (const QChar c : fraction)
        if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
    qint64 value = 0;
    for (const QChar c : whole) {
        if (c.unicode() < '0' || c.unicode() > '9') return std::nullopt;
        // Checked before the multiplication, so that value * 10 + 9 still fits. The bound is
        // slightly strict: the last eight values up to the qint64 maximum are refused too.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return negative ? -value : value;
}

} // namespace

qint64 planPrice(const Plan &plan, const QString &currency) {
    const QString key = currency.compare(QLatin1String("cny"), Qt::CaseInsensitive) == 0 ? QStringLiteral("rmb") : currency;
    if (!plan.price || !plan.price->contains(key)) return 0;
    const std::optional<QString> text = jsonTextForm(plan.price->value(key));
    if (!text) return 0;
    return wholeUnits(*text).value_or(0);
}

qint64 planTotal(const Plan &plan, qint64 devices) {
    const qint64 own = std::max<qint64>(1, plan.link);
    // Multiplies before dividing to lose less: 1000 cents for 3 devices stays 1000 for 3, where
    // dividing first would give 999.
    return planPrice(plan) * devices / own;
}

QString formatCents(qint64 cents) {
    const bool negative = cents < 0;
    // Negated as unsigned, because the smallest qint64 has no positive counterpart.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    QString whole = QString::number(magnitude / 100);
    // Works from the right, so earlier insertions don't shift later positions: "1234567" gets a
    // comma at 4, then at 1, and becomes "1,234,567".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char(','));
    // Padded to two digits before trailing zeros go: 5905 keeps "05", 5970 ends as "7", and 5900
    // leaves nothing, so no dot is written.
    QString fraction = QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    QString out = (negative ? QStringLiteral("-") : QString()) + QStringLiteral("¥") + whole;
    if (!fraction.isEmpty()) out += QLatin1Char('.') + fraction;
    return out;
}

QString formatPlanPrice(const Plan &plan, bool useStorePrice, std::optional<qint64> amount) {
    if (useStorePrice && plan.storeProduct && !plan.storeProduct->displayPrice.isEmpty()) return plan.storeProduct->displayPrice;
    return formatCents(amount.value_or(planPrice(plan)));
}

std::optional<qint64> listPlanPrice(const Plan &plan) {
    if (!plan.price || !plan.price->contains(QStringLiteral("rmb"))) return std::nullopt;
    if (!plan.price->contains(QStringLiteral("rmb_display"))) return std::nullopt;
    return planPrice(plan, QStringLiteral("rmb_display"));
}

QString listPriceText(const Plan &plan, bool storeMode) {
    if (storeMode && plan.storeProduct && !plan.storeProduct->displayPrice.isEmpty()) return plan.storeProduct->displayPrice;
    const std::optional<qint64> list = listPlanPrice(plan);
    return list ? formatPlanPrice(plan, false, *list) : formatPlanPrice(plan);
}

bool hasListPrice(const Plan &plan, bool storeMode) {
    // Compares the shown texts: when the store supplies a price text both sides are that text, and
    // no list price is reported.
    if (storeMode) return formatPlanPrice(plan, true) != listPriceText(plan, storeMode);
    const std::optional<qint64> list = listPlanPrice(plan);
    return list && *list != planPrice(plan);
}

} // namespace vesk

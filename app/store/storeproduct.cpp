/*
 * Turns a product as the store describes it into the display price and receipt amount that a plan
 * carries. attachStoreProduct gathers the parts in a fresh StoreProductInfo and assigns it to the
 * plan last. The price helpers keep no state of their own and answer unreadable text through their
 * result.
 */
#include "app/store/storeproduct.h"

#include "platform/storefacility.h"

#include <QRegularExpression>

#include <limits>

namespace vesk {

QString splitCurrencyPrefix(const QString &currencySymbol, const QString &priceText) {
    // With a symbol such as "$" the text stays whole, even when it starts with letters.
    if (currencySymbol.size() <= 1) return priceText;
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]+"));
    const QRegularExpressionMatch m = letters.match(priceText);
    if (!m.hasMatch()) return priceText;
    return m.captured(0) + QLatin1Char('\n') + priceText.mid(m.capturedLength(0));
}

std::optional<qint64> priceCents(const QString &priceText) {
    const QString text = priceText.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) negative = text[i++] == QLatin1Char('-');
    qint64 whole = 0;
    int wholeDigits = 0;
    // Beyond this a price is no price: the cents would not fit.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 1000;
    // whole is at most kLimit before each step, so neither the next digit nor the later cents can
    // overflow. The test below 128 is needed because isDigit also accepts digits of other scripts,
    // for which subtracting '0' gives no digit value.
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i, ++wholeDigits) {
        whole = whole * 10 + (text[i].unicode() - '0');
        if (whole > kLimit) return std::nullopt;
    }
    int fractionDigits = 0;
    qint64 cents = 0;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        // Digits after the second are read but add nothing: "19.999" gives 90 + 9 = 99 cents,
        // "19.9" gives 90.
        for (++i; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i, ++fractionDigits)
            if (fractionDigits < 2) cents += (text[i].unicode() - '0') * (fractionDigits == 0 ? 10 : 1);
    }
    // Left-over characters refuse the text, as the comma does in "1,999.00"; "5." and ".5" pass as
    // 500 and 50.
    if (i != text.size() || wholeDigits + fractionDigits == 0) return std::nullopt;
    const qint64 total = whole * 100 + cents;
    return negative ? -total : total;
}

QString storeAmountText(qint64 planRmbCents, const QString &currencyCode, const QString &priceText) {
    // Written by hand: the members' order and blanks are part of the receipt.
    QString code = currencyCode.toLower();
    // Backslashes go first, or those added before the quotes would be doubled again.
    code.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("{\"rmb\": %1, \"%2\": %3}")
        .arg(planRmbCents)
        .arg(code)
        .arg(priceCents(priceText).value_or(0));
}

void attachStoreProduct(Plan &plan, const StoreProduct *product, const QString &lang) {
    if (!product) return;
    StoreProductInfo info;
    info.productId = product->id;
    info.name = product->title.isEmpty() ? plan.name(lang) : product->title;
    info.displayPrice = splitCurrencyPrefix(product->currencySymbol, product->priceText);
    // The raw price is used here because priceCents refuses a text with a currency symbol.
    info.amount = storeAmountText(plan.rmb, product->currencyCode, product->rawPrice);
    info.subscription = product->isSubscription();
    if (info.subscription && product->period) {
        info.periodUnits = product->period->units;
        info.periodUnit = StoreProduct::unitName(product->period->unit);
    }
    plan.storeProduct = info;
}

} // namespace vesk

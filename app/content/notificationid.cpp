/*
 * Turns the id text of a configured notification into a 64-bit integer: notificationIdOf takes a
 * decimal number as it is and folds other text into a value below 2^31, so equal texts give equal
 * identifiers, though different texts may collide.
 */
#include "app/content/notificationid.h"

#include <QRegularExpression>

namespace vesk {

namespace {
constexpr qint64 kPieceMask = 0x7FFFFFFFFFFLL;    // 43 bits
constexpr qint64 kSumMask = 0x7FFFFFFFFFFFFLL;    // 51 bits
constexpr qint64 kIdModulus = qint64(1) << 31;
constexpr int kPieceDigits = 12;

qint64 digitsValue(const QString &digits) {
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    return ok ? value : 0;
}
} // namespace

qint64 notificationIdFromText(const QString &text, qint64 modulus) {
    qint64 sum = 0;
    QString pending;
    for (const QChar unit : text) {
        pending += QString::number(unit.unicode());
        if (pending.size() >= kPieceDigits) {
            // A piece holds at most 11 + 5 = 16 digits, so it fits 64 bits. For "promo",
            // 112114111109 is summed first and the tail 111 added, giving 112114111220, which
            // modulo 2^31 is 444961524.
            sum = (sum + (digitsValue(pending) & kPieceMask)) & kSumMask;
            pending.clear();
        }
    }
    if (!pending.isEmpty()) sum = (sum + digitsValue(pending)) & kSumMask;
    const qint64 rest = sum % modulus;
    return rest < 0 ? rest + modulus : rest;
}

std::optional<qint64> readDecimalInteger(const QString &text) {
    // Unlike $, \z also refuses a final line break.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+\\z"));
    if (!decimal.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok) return std::nullopt; // beyond 64 bits
    return value;
}

qint64 notificationIdOf(const QString &text) {
    if (const std::optional<qint64> value = readDecimalInteger(text)) return *value;
    return notificationIdFromText(text, kIdModulus);
}

} // namespace vesk

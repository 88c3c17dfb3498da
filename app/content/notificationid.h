#pragma once
#include <QString>
#include <QtGlobal>

#include <optional>

namespace vesk {

// Identifiers of the notifications the configuration describes, which may
// name them by a number or by any text.

// A text's identifier: the decimal values of its UTF-16 code units written
// one after another, summed in pieces of twelve digits or more (each kept to
// 43 bits, the sum to 51), modulo `modulus` (> 0).
qint64 notificationIdFromText(const QString &text, qint64 modulus);

// A decimal integer with an optional sign and nothing else around it, within
// 64 bits; none otherwise (no other base, no spaces).
std::optional<qint64> readDecimalInteger(const QString &text);

// The identifier of an "id" text: its integer value, else its text
// identifier modulo 2^31.
qint64 notificationIdOf(const QString &text);

} // namespace vesk

#pragma once
#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>

namespace vesk {

// Reading a record stops at the first value that cannot be converted; the
// field that met it and the later ones keep their defaults.
struct StopRecordReading : std::runtime_error {
    StopRecordReading() : std::runtime_error("stop") {}
};

// A decimal number text truncated toward zero, read digit by digit so that
// money never passes through a binary fraction ("19.99" stays 19). None when
// the text is no decimal number; throws StopRecordReading for a number that
// cannot be made an integer.
std::optional<qint64> truncatedInteger(const QString &text);

// The integer of a key's text form; the default when missing or unparsable.
qint64 integerField(const QVariantMap &map, const QString &key, qint64 fallback);

// A JSON object text decoded; throws StopRecordReading when it is not one.
QVariantMap decodeObjectText(const QString &text);

// The value of a per-language name object: the language, else "cn".
QString localisedName(const QVariantMap &names, const QString &lang);

} // namespace vesk

/*
 * Maps a subscription period's unit to a fixed lower-case English word; a value outside the enum
 * gives a null string.
 */
#include "platform/storefacility.h"

namespace vesk {

QString StoreProduct::unitName(PeriodUnit unit) {
    switch (unit) {
    case PeriodUnit::Day: return QStringLiteral("day");
    case PeriodUnit::Week: return QStringLiteral("week");
    case PeriodUnit::Month: return QStringLiteral("month");
    case PeriodUnit::Year: return QStringLiteral("year");
    }
    return QString();
}

} // namespace vesk

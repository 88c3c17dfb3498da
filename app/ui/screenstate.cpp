/*
 * Reads screen settings from configuration with a textual default, and computes two pieces of view
 * state: scroll edges and a shrinking button. The readers differ in when the default applies:
 * numbers also use it for unreadable text, switches and lists only when the key is absent.
 */
#include "app/ui/screenstate.h"

#include "app/foundation/configvalues.h"
#include "app/foundation/versionrules.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace vesk {

double readConfigNumber(const ConfigValues &config, const QString &key, const QString &fallbackText) {
    bool ok = false;
    const double fallback = fallbackText.toDouble();
    double value = config.value(key).value_or(fallbackText).toDouble(&ok);
    // "inf" and "nan" read as numbers, but no size or count can be one.
    if (!ok || !std::isfinite(value)) value = fallback;
    // The clamp comes last, so it covers a negative default too.
    return value < 0 ? 0 : value;
}

qint64 readConfigWholeNumber(const ConfigValues &config, const QString &key, const QString &fallbackText) {
    bool ok = false;
    const qint64 value = config.value(key).value_or(fallbackText).toLongLong(&ok, 10);
    return ok ? value : fallbackText.toLongLong(nullptr, 10);
}

bool readConfigSwitch(const ConfigValues &config, const QString &key, const QString &fallbackText) {
    return isTruthy(config.value(key).value_or(fallbackText));
}

QStringList readConfigCountryList(const ConfigValues &config, const QString &key, const QStringList &fallback) {
    const auto value = config.value(key);
    if (!value) return fallback;
    // A present but empty value gives a list with one empty entry, not the fallback.
    return value->toUpper().split(QLatin1Char('|'));
}

void HintScrollState::update(double pixels, double minExtent, double maxExtent) {
    // Content that fits has equal extents, so at rest both flags are true.
    const bool top = pixels <= minExtent;
    const bool bottom = pixels >= maxExtent;
    if (top == m_atTop && bottom == m_atBottom) return;
    m_atTop = top;
    m_atBottom = bottom;
    emit changed();
}

double loadingButtonWidth(double t) {
    // At t = 0.075 progress is 0.5 and the width 225; the clamp holds 50 from 0.15 on.
    const double progress = std::clamp(t / 0.15, 0.0, 1.0);
    return 400.0 + (50.0 - 400.0) * progress;
}

bool loadingButtonShowsLabel(double t) { return loadingButtonWidth(t) > 75.0; }

} // namespace vesk

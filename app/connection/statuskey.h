#pragma once
#include <QString>

namespace vesk {

// The status line's localisation key of the phase these values give (see
// tunnelphase.h): "connected", "connecting", "disconnecting" or "disconnected".
QString statusKey(bool requestBusy, bool cancelRequested, bool tunneled, qint64 connectionState);

// The ring's strength for a status key; an unknown key counts as disconnected.
double ringOpacity(const QString &statusKey, bool lastTunneled);

} // namespace vesk

#pragma once
#include <QString>

namespace vesk {

// The localisation key of the home screen's status line: "connected",
// "connecting", "disconnecting" or "disconnected".
QString statusKey(bool requestBusy, bool cancelRequested, bool tunneled, qint64 connectionState);

// The ring and centre image are at full strength only while connected, or
// while a connect request already saw the tunnel up.
double ringOpacity(const QString &statusKey, bool lastTunneled);

} // namespace vesk

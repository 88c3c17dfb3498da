/*
 * Reduces the tunnel's state and the running request to one phase, then maps that phase to a text
 * key and a ring strength.
 */
#include "app/connection/tunnelphase.h"

namespace vesk {

TunnelPhase::Value tunnelPhase(bool requestBusy, bool cancelRequested, bool tunneled, qint64 connectionState) {
    // Tested first so that a cancel shows even while the tunnel is still up; without a running
    // request the cancel flag has no effect.
    if (cancelRequested && requestBusy) return TunnelPhase::Disconnecting;
    if (!tunneled) return requestBusy ? TunnelPhase::Disconnecting : TunnelPhase::Disconnected;
    if (connectionState > 0 && !requestBusy) return TunnelPhase::Connected;
    return TunnelPhase::Connecting;
}

QString phaseKey(TunnelPhase::Value phase) {
    switch (phase) {
    case TunnelPhase::Disconnected: return QStringLiteral("disconnected");
    case TunnelPhase::Connecting: return QStringLiteral("connecting");
    case TunnelPhase::Connected: return QStringLiteral("connected");
    case TunnelPhase::Disconnecting: return QStringLiteral("disconnecting");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("disconnected");
}

double ringOpacity(TunnelPhase::Value phase, bool lastTunneled) {
    if (phase == TunnelPhase::Connected) return 1.0;
    if (phase == TunnelPhase::Connecting && lastTunneled) return 1.0;
    return 0.5;
}

} // namespace vesk

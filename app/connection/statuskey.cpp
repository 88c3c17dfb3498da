/*
 * Joins the phase rules of tunnelphase.h to the text keys of the status line, in both directions.
 */
#include "app/connection/statuskey.h"

#include "app/connection/tunnelphase.h"

namespace vesk {

QString statusKey(bool requestBusy, bool cancelRequested, bool tunneled, qint64 connectionState) {
    return phaseKey(tunnelPhase(requestBusy, cancelRequested, tunneled, connectionState));
}

double ringOpacity(const QString &key, bool lastTunneled) {
    // Searching through phaseKey() keeps the spellings in one place; "disconnected" needs no entry
    // because the fallback below covers it.
    for (const TunnelPhase::Value phase : {TunnelPhase::Connected, TunnelPhase::Connecting, TunnelPhase::Disconnecting})
        if (phaseKey(phase) == key) return ringOpacity(phase, lastTunneled);
    return ringOpacity(TunnelPhase::Disconnected, lastTunneled);
}

} // namespace vesk

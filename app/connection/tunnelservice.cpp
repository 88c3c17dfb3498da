/*
 * Each of these commands completes at once and leaves the service unchanged.
 */
#include "app/connection/tunnelservice.h"

namespace vesk {

QCoro::Task<> loadTunnelCore(TunnelService &) { co_return; }
QCoro::Task<> refreshTunnelState(TunnelService &, bool, bool) { co_return; }
QCoro::Task<> stopTunnel(TunnelService &) { co_return; }

} // namespace vesk

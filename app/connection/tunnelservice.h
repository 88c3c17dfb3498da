/*
 * Holds the tunnel's up flag and connection number for views to bind to, and declares the commands
 * as coroutines that take the service. Both properties share one signal, so a change of either
 * makes bindings read both again.
 */
#pragma once
#include <QCoro/QCoroTask>
#include <QObject>

namespace vesk {

// The observable connection state and the commands sent on the VPN channel.
class TunnelService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool tunneled READ tunneled NOTIFY stateChanged)
    Q_PROPERTY(int connectionState READ connectionState NOTIFY stateChanged)
public:
    TunnelService() = default;
    bool tunneled() const { return m_tunneled; }
    int connectionState() const { return m_connectionState; }
    // A positive number alone is not enough.
    bool isTunnelConnected() const { return m_tunneled && m_connectionState > 0; }

Q_SIGNALS:
    void stateChanged();

private:
    bool m_tunneled = false;
    int m_connectionState = 0;
};

QCoro::Task<> loadTunnelCore(TunnelService &service);
QCoro::Task<> refreshTunnelState(TunnelService &service, bool expected, bool confirm);
QCoro::Task<> stopTunnel(TunnelService &service);

} // namespace vesk

#pragma once
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// The phase of the connection as the home screen shows it: the tunnel's state
// seen through the connect request that may be running.
namespace TunnelPhase {
Q_NAMESPACE
QML_ELEMENT
enum Value { Disconnected, Connecting, Connected, Disconnecting };
Q_ENUM_NS(Value)
} // namespace TunnelPhase

TunnelPhase::Value tunnelPhase(bool requestBusy, bool cancelRequested, bool tunneled, qint64 connectionState);

// The localisation key of a phase's status line: "connected", "connecting",
// "disconnecting" or "disconnected".
QString phaseKey(TunnelPhase::Value phase);

// The ring and centre image are at full strength only while connected, or
// while a connect request already saw the tunnel up.
double ringOpacity(TunnelPhase::Value phase, bool lastTunneled);

} // namespace vesk

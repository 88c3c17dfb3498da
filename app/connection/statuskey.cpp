#include "app/connection/statuskey.h"

namespace vesk {

QString statusKey(bool requestBusy, bool cancelRequested, bool tunneled, qint64 connectionState) {
    if (cancelRequested && requestBusy) return QStringLiteral("disconnecting");
    if (!tunneled) return requestBusy ? QStringLiteral("disconnecting") : QStringLiteral("disconnected");
    if (connectionState > 0 && !requestBusy) return QStringLiteral("connected");
    return QStringLiteral("connecting");
}

double ringOpacity(const QString &key, bool lastTunneled) {
    if (key == QLatin1String("connected")) return 1.0;
    if (key == QLatin1String("connecting") && lastTunneled) return 1.0;
    return 0.5;
}

} // namespace vesk

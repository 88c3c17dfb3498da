#include "sim/backend/simbackend.h"
#include "sim/backend/simroutes.h"

namespace vesk::sim {

std::optional<SimAnswer> routeGuest(SimBackend &backend, const SimRequest &request) {
    if (request.method != "POST" || request.path != QLatin1String("/api/v3/guest/get")) return std::nullopt;
    // Sent without the request signature: the body carries the tunnel core's
    // own values instead, and only a core we shipped knows them.
    const SimScript &script = backend.script();
    const QString sign = request.json.value(QStringLiteral("sign")).toString();
    if (sign.isEmpty() || sign != script.guestSign ||
        request.json.value(QStringLiteral("security_version")).toString() != script.guestSecurityVersion)
        return refusal(QStringLiteral("invalid sign"));
    if (auto reason = backend.takeReason(request)) return refusal(*reason);
    return jsonAnswer(200, backend.fixtureObject(QStringLiteral("guest")));
}

} // namespace vesk::sim

/*
 * Maps request paths for node data and address lookups to a status and a body. routeNodeEndpoints
 * gets its JSON through the loader passed in and so needs no backend object, while
 * routeLookupServices returns fixed texts. Both return nullopt for a path they do not serve.
 */
#include "sim/backend/simnodeendpoints.h"

#include <QJsonDocument>

namespace vesk::sim {

namespace {
QByteArray compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
} // namespace

std::optional<std::pair<int, QByteArray>> routeNodeEndpoints(const QString &path, const QUrlQuery &query,
                                                              const FixtureLoader &fixture) {
    // routeConfig answers the same path for the command "const", so the path alone does not
    // decide.
    if (path == QLatin1String("/light/dispatch/v2") && query.queryItemValue(QStringLiteral("cmd")) == QLatin1String("nodev2"))
        return std::make_pair(200, compact(fixture(QStringLiteral("nodes"))));
    if (path == QLatin1String("/api/all/node_region")) {
        QJsonObject answer = fixture(QStringLiteral("nodes_region_names_") + query.queryItemValue(QStringLiteral("lang")));
        // An empty object counts as a missing fixture: lang=xx tries "nodes_region_names_xx"
        // first, then falls back to the English names.
        if (answer.isEmpty()) answer = fixture(QStringLiteral("nodes_region_names_en"));
        return std::make_pair(200, compact(answer));
    }
    if (path == QLatin1String("/api/all/node_region/miscellaneous"))
        return std::make_pair(200, compact(fixture(QStringLiteral("nodes_region_data"))));
    return std::nullopt;
}

std::optional<std::pair<int, QByteArray>> routeLookupServices(const QString &path) {
    // The JSON service answers over several lines, as the real ones do.
    if (path == QLatin1String("/lookup/info/json"))
        return std::make_pair(200, QByteArray("{\n  \"ip\": \"127.0.0.1\",\n  \"country\": \"US\"\n}"));
    if (path == QLatin1String("/lookup/ip") || path == QLatin1String("/lookup/ip/"))
        return std::make_pair(200, QByteArray("127.0.0.1\n"));
    // Matches by prefix, so whatever address follows gets the same country.
    if (path.startsWith(QLatin1String("/lookup/country/v1/ip/country/"))) return std::make_pair(200, QByteArray("US\n"));
    return std::nullopt;
}

} // namespace vesk::sim

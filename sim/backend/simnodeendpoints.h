#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>
#include <utility>

namespace vesk::sim {

using FixtureLoader = std::function<QJsonObject(const QString &name)>;

// The node list ("cmd=nodev2"), region names and region data endpoints, from
// the fixtures "nodes", "nodes_region_names_<lang>" and "nodes_region_data".
// None for any other request. Called after the signature check.
std::optional<std::pair<int, QByteArray>> routeNodeEndpoints(const QString &path, const QUrlQuery &query,
                                                              const FixtureLoader &fixture);

// Stand-ins for the public IP and country lookup services under "/lookup/"
// (no signature: the client sends none to them). The caller is 127.0.0.1.
std::optional<std::pair<int, QByteArray>> routeLookupServices(const QString &path);

} // namespace vesk::sim

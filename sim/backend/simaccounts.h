#pragma once
#include <QByteArray>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <utility>

namespace vesk::sim {

class SimBackend;

// The account, device, guest, orders and price-list endpoints. Users come
// from the fixture "users" keyed by token; any other token is answered
// "invalid token". Rights come from the token, never from what the client
// says about itself.
std::optional<std::pair<int, QByteArray>> routeAccounts(SimBackend &backend, const QByteArray &method, const QString &path,
                                                        const QUrlQuery &query, const QByteArray &body, bool signatureOk);

} // namespace vesk::sim

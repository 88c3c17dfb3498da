#pragma once
#include "sim/backend/simanswer.h"

#include <optional>

namespace vesk::sim {

class SimBackend;

// The endpoint families of the simulated backend. Each answers the requests it
// knows and none for any other. The signed families are asked only after the
// request's signature was checked; rights come from the session token that
// the request carries, never from what it says about itself.

// Test control under "/__sim/" (simcontrol.cpp).
std::optional<SimAnswer> routeControl(SimBackend &backend, const SimRequest &request);
// Unsigned: the web-content feeds and their images (simcontent.cpp).
std::optional<SimAnswer> routeWebContent(SimBackend &backend, const SimRequest &request);
// Unsigned: the guest account, whose body carries the tunnel core's sign (simguest.cpp).
std::optional<SimAnswer> routeGuest(SimBackend &backend, const SimRequest &request);
// Heartbeat, configuration, translations and the domain report (simconfig.cpp).
std::optional<SimAnswer> routeConfig(SimBackend &backend, const SimRequest &request);
// Status, login, devices, device registration, deletion and plan switch (simaccounts.cpp).
std::optional<SimAnswer> routeAccounts(SimBackend &backend, const SimRequest &request);
// Verification codes, sign-up and password reset (simsignup.cpp).
std::optional<SimAnswer> routeSignUp(SimBackend &backend, const SimRequest &request);
// Prices, orders, web and crypto checkouts and store receipts (simcheckout.cpp).
std::optional<SimAnswer> routeCheckout(SimBackend &backend, const SimRequest &request);
// Redemption codes, check-in, points exchange and history (simrewards.cpp).
std::optional<SimAnswer> routeRewards(SimBackend &backend, const SimRequest &request);

// The account of the request's session token (the query's "token", or the
// body's for a POST); empty when the token opens no session.
QString requestAccount(SimBackend &backend, const SimRequest &request);
QString requestToken(const SimRequest &request);

// A plan of the fixture "prices" by pid, among the points plans or the others;
// none when there is no such plan. Its "price" decoded.
std::optional<QJsonObject> pricePlan(SimBackend &backend, const QString &pid, bool points);
QJsonObject planPrice(const QJsonObject &plan);

} // namespace vesk::sim

#pragma once
#include "app/backend/hostrecheck.h"

namespace vesk {

class AccessListController;
class AccountController;
class HostState;
class NodeController;
class Preferences;
class Translations;

// What a new host (or service) reloads across the features: the
// translations, the user, the node list and the orders.
class HostReloader : public HostReload {
public:
    HostReloader(Translations &translations, AccountController &account, NodeController &nodes, AccessListController &orders,
                 HostState &hosts, Preferences &prefs, const ErrorReporter &errors)
        : m_translations(translations), m_account(account), m_nodes(nodes), m_orders(orders), m_hosts(hosts), m_prefs(prefs),
          m_tasks(errors) {}

    QCoro::Task<> reloadForNewHost() override;

private:
    Translations &m_translations;
    AccountController &m_account;
    NodeController &m_nodes;
    AccessListController &m_orders;
    HostState &m_hosts;
    Preferences &m_prefs;
    TaskScope m_tasks;
};

} // namespace vesk

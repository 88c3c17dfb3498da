#pragma once
#include "app/ui/servicehosts.h"

namespace vesk {

class ConfigValues;
class HostState;

// The service's own hosts: every backend host discovery knows of (saved,
// working and chosen), and the web domains of the remote configuration
// ("official_web_domain", "backup_domain") with their subdomains.
class ServiceHostCheck : public ServiceHosts {
public:
    ServiceHostCheck(const HostState &hosts, const ConfigValues &config) : m_hosts(hosts), m_config(config) {}
    bool isServiceAddress(const QUrl &url) const override;

private:
    const HostState &m_hosts;
    const ConfigValues &m_config;
};

} // namespace vesk

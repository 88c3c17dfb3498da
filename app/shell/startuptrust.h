#pragma once

namespace vesk {

class ApiClient;
class DeploymentSettings;

// The trust a process runs with: the system's roots, the built-in root and
// the development one the settings name. Where the system's store holds
// every added root nothing is set (the TLS library looks them up itself);
// else the store is read and set with them. The work runs on a worker while
// requests go on; api tries a handshake refused before it is done once more
// after it. The window's start screen and the background run both start it,
// so a host either reaches is one the other reaches too.
void installStartupTrust(const DeploymentSettings &settings, ApiClient &api);

} // namespace vesk

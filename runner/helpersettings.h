#pragma once
#include <QString>

namespace vesk {

// Where the privileged helper lives, read from the deployment settings file
// (vesk.conf; $VESK_CONFIG overrides its path):
//   [deployment] helper_socket     the helper's socket; a bare name lies in the user's runtime folder
//   [deployment] helper_path       the installed helper, tested for presence; a bare name lies beside the executable
//   [deployment] helper_installer  the root-owned program that installs or replaces the helper
//   [development] helper_allow_user_peer  "true": a helper running as this user is accepted (simulated helper)
struct HelperSettings {
    QString socketPath;
    QString helperPath;
    QString installerPath;
    bool allowUserPeer = false;

    static HelperSettings load();
    static HelperSettings loadFrom(const QString &configPath);
};

} // namespace vesk

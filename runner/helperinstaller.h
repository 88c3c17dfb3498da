#pragma once
#include "runner/xpcerror.h"

#include <functional>
#include <optional>

namespace vesk {

// Puts the privileged helper in place (or replaces it with the one this build
// ships). Failures are always helperInstallation errors.
class HelperInstaller {
public:
    using Done = std::function<void(std::optional<XPCError>)>;
    virtual ~HelperInstaller() = default;

    // Whether the installed helper's file exists.
    virtual bool helperPresent() const = 0;
    // Installs; done runs once, on the event loop, with none on success.
    virtual void install(Done done) = 0;
};

// The texts an installation failure carries.
namespace installer_text {
inline QString noAuthorization() { return QStringLiteral("Unable to get a valid empty authorization reference to load Helper daemon"); }
inline QString notAuthorized() { return QStringLiteral("Unable to get a valid loading authorization reference to load Helper daemon"); }
inline QString installFailed(const QString &why) { return QStringLiteral("Error while installing the Helper: ") + why; }
} // namespace installer_text

} // namespace vesk

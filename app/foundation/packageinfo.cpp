/*
 * Builds the application's identity from fixed texts and two compile-time string macros.
 */
#include "app/foundation/packageinfo.h"

namespace vesk {

PackageInfo PackageInfo::ofThisBuild() {
    return {QStringLiteral("Vesk"), QStringLiteral("com.lumoviq.app"), QStringLiteral(VESK_VERSION), QStringLiteral(VESK_BUILD_NUMBER)};
}

} // namespace vesk

#include "app/foundation/packageinfo.h"

namespace vesk {

QCoro::Task<std::shared_ptr<PackageInfo>> PackageInfo::query() {
    auto info = std::make_shared<PackageInfo>();
    info->appName = QStringLiteral("Vesk");
    info->packageName = QStringLiteral("com.lumoviq.app");
    info->version = QStringLiteral(VESK_VERSION);
    info->buildNumber = QStringLiteral(VESK_BUILD_NUMBER);
    co_return info;
}

} // namespace vesk

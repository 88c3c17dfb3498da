#include "app/shell/platformlayers.h"

#include "platform/jsonlinesanalyticssink.h"
#include "platform/linuxcountrylist.h"
#include "platform/linuxdeviceinfo.h"
#include "platform/linuximagefiles.h"
#include "platform/urllauncher.h"

#include <stdexcept>
#include <string>

namespace vesk {

PlatformLayers PlatformLayers::desktop(LinkSource &links, MethodChannel &vpnChannel, const DeploymentSettings &settings) {
    PlatformLayers p;
    p.links = &links;
    p.vpnChannel = &vpnChannel;
    p.urlLauncher = std::make_shared<DesktopUrlLauncher>();
    p.deviceInfo = std::make_shared<LinuxDeviceInfo>();
    p.analyticsSink = std::make_shared<JsonLinesAnalyticsSink>(JsonLinesAnalyticsSink::pathFromEnvironment());
    p.secureStorage = systemSecureStorageFactory(settings);
    p.countryList = std::make_shared<LinuxCountryList>();
    p.imageFiles = std::make_shared<LinuxImageFiles>();
    return p;
}

void PlatformLayers::requireComplete() const {
    const std::pair<const char *, bool> layers[] = {
        {"links", links != nullptr},          {"vpnChannel", vpnChannel != nullptr},
        {"urlLauncher", bool(urlLauncher)},   {"deviceInfo", bool(deviceInfo)},
        {"analyticsSink", bool(analyticsSink)}, {"secureStorage", bool(secureStorage)},
        {"countryList", bool(countryList)},     {"imageFiles", bool(imageFiles)},
    };
    for (const auto &[name, set] : layers)
        if (!set) throw std::logic_error(std::string("platform layer missing: ") + name);
}

} // namespace vesk

#include "app/shell/platformlayers.h"
#include "app/shell/recordingurllauncher.h"

#include "app/foundation/deploymentsettings.h"

#include "platform/dbuslocalnotifier.h"
#include "platform/desktopshareservice.h"
#include "platform/jsonlinesanalyticssink.h"
#include "platform/linuxcountrylist.h"
#include "platform/linuxdeviceinfo.h"
#include "platform/linuxflagsource.h"
#include "platform/linuximagefiles.h"
#include "platform/lazyphonenumbers.h"
#include "platform/networkimagecache.h"
#include "platform/unavailablestorefacility.h"
#include "platform/urllauncher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStandardPaths>

#include <stdexcept>
#include <string>

namespace vesk {

PlatformLayers PlatformLayers::desktop(LinkSource &links, MethodChannel &vpnChannel, const DeploymentSettings &settings) {
    PlatformLayers p;
    p.links = &links;
    p.vpnChannel = &vpnChannel;
    p.urlLauncher = std::make_shared<DesktopUrlLauncher>();
#ifdef VESK_AUTOMATION
    // Whole-process tests record what would open in the browser.
    if (const QString log = qEnvironmentVariable("VESK_TEST_URL_LOG"); !log.isEmpty())
        p.urlLauncher = std::make_shared<RecordingUrlLauncher>(log);
#endif
    p.deviceInfo = std::make_shared<LinuxDeviceInfo>();
    p.analyticsSink = std::make_shared<JsonLinesAnalyticsSink>(JsonLinesAnalyticsSink::pathFromEnvironment());
    p.secureStorage = systemSecureStorageFactory(settings);
    p.countryList = std::make_shared<LinuxCountryList>();
    p.phoneNumbers = std::make_shared<LazyPhoneNumbers>(p.countryList);
    // The session bus is reached only when notifications are first needed.
    p.localNotifier = [] {
        return std::make_shared<DBusLocalNotifier>(QDBusConnection::sessionBus(), QCoreApplication::applicationName());
    };
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty()) p.notificationsFile = data + QStringLiteral("/notifications.json");
    p.flags = std::make_shared<LinuxFlagSource>();
    ImageCacheOptions images;
    // A development build may show the simulated backend's pictures, which
    // it serves on this machine.
    images.allowLoopback = settings.development(QStringLiteral("images_from_this_machine")) == QLatin1String("true");
    p.imageCache = std::make_shared<NetworkImageCache>(images);
    p.imageFiles = std::make_shared<LinuxImageFiles>();
    // The launcher lives in the same layers, as long as the service; the
    // session bus is reached only when a file is first shared.
    p.shareService = std::make_shared<DesktopShareService>([] { return QDBusConnection::sessionBus(); }, *p.urlLauncher);
    // This build is not sold through a store.
    p.storeFacility = std::make_shared<UnavailableStoreFacility>();
    return p;
}

void PlatformLayers::requireComplete() const {
    const std::pair<const char *, bool> layers[] = {
        {"links", links != nullptr},          {"vpnChannel", vpnChannel != nullptr},
        {"urlLauncher", bool(urlLauncher)},   {"deviceInfo", bool(deviceInfo)},
        {"analyticsSink", bool(analyticsSink)}, {"secureStorage", bool(secureStorage)},
        {"countryList", bool(countryList)},   {"localNotifier", bool(localNotifier)},
        {"phoneNumbers", bool(phoneNumbers)},
        {"notificationsFile", !notificationsFile.isEmpty()},
        {"flags", bool(flags)},               {"imageCache", bool(imageCache)},
        {"imageFiles", bool(imageFiles)},
        {"shareService", bool(shareService)},
        {"storeFacility", bool(storeFacility)},
    };
    for (const auto &[name, set] : layers)
        if (!set) throw std::logic_error(std::string("platform layer missing: ") + name);
}

} // namespace vesk

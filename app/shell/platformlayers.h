#pragma once
#include "app/foundation/securevaluestore.h"
#include "platform/localnotifier.h"

#include <QString>

#include <memory>

class QGuiApplication;

namespace vesk {

class AnalyticsSink;
class CountryList;
class DeploymentSettings;
class DeviceInfoSource;
class FlagSource;
class ImageCache;
class ImageFiles;
class LinkSource;
class ShareService;
class MethodChannel;
class PhoneNumbers;
class StoreFacility;
class UrlLauncher;

// The platform interfaces the application runs on. The runner hands over the
// link source and the VPN channel it shares with the application, and the
// running application itself; the rest are the desktop's own, or fakes in
// tests.
struct PlatformLayers {
    LinkSource *links = nullptr;
    MethodChannel *vpnChannel = nullptr;
    std::shared_ptr<UrlLauncher> urlLauncher;
    std::shared_ptr<DeviceInfoSource> deviceInfo;
    std::shared_ptr<AnalyticsSink> analyticsSink;
    SecureValueStore::StorageFactory secureStorage;
    std::shared_ptr<CountryList> countryList;
    std::shared_ptr<PhoneNumbers> phoneNumbers;
    std::shared_ptr<FlagSource> flags;
    std::shared_ptr<ImageCache> imageCache;
    std::shared_ptr<ImageFiles> imageFiles;
    std::shared_ptr<ShareService> shareService; // clipboard and handing on to other programs
    QString preferencesFile; // empty: the user's own preferences store
    LocalNotifierFactory localNotifier;
    QString notificationsFile; // notifications still to come, kept between runs
    std::shared_ptr<StoreFacility> storeFacility; // the in-app purchase store
    // The running graphical application, whose state the activity follows;
    // none in a process without one, which is then never active.
    QGuiApplication *application = nullptr;

    // The Linux layers over the runner's link source and channel.
    static PlatformLayers desktop(LinkSource &links, MethodChannel &vpnChannel, const DeploymentSettings &settings);
    // Throws std::logic_error naming the first layer left unset.
    void requireComplete() const;
};

} // namespace vesk

#include "support/testroot.h"

#include <QDir>

namespace vesk::test {

TestRoot::TestRoot() : TestRoot(Options{}) {}

TestRoot::TestRoot(Options options) {
    channel = std::make_unique<FakeChannelHandler>(options.channelName);
    const QString settingsPath = options.settingsPath.isEmpty() ? DeploymentSettings::defaultPath() : options.settingsPath;
    PlatformLayers platform;
    platform.links = &links;
    platform.vpnChannel = MethodChannel::named(options.channelName);
    platform.urlLauncher = launcher;
    platform.deviceInfo = device;
    platform.analyticsSink = sink;
    platform.secureStorage = [this](const QString &account) {
        storageAccounts << account;
        return std::static_pointer_cast<SecureStorage>(storage);
    };
    platform.countryList = countries;
    platform.flags = flags;
    platform.imageCache = images;
    QDir().mkpath(downloadsFolder());
    imageFiles = std::make_shared<LinuxImageFiles>(downloadsFolder(), dir.filePath(QStringLiteral("tmp")),
                                                   dir.filePath(QStringLiteral("share")));
    platform.imageFiles = imageFiles;
    platform.preferencesFile = dir.filePath(QStringLiteral("preferences.ini"));
    platform.localNotifier = [this] { return std::static_pointer_cast<LocalNotifier>(notifier); };
    platform.notificationsFile = dir.filePath(QStringLiteral("notifications.json"));
    platform.storeFacility = store;
    root = std::make_unique<CompositionRoot>(DeploymentSettings::load(settingsPath), platform);
    root->secure.openFor(root->context.app());
}

TestRoot::~TestRoot() {
    root.reset();
    channel.reset();
}

void TestRoot::useHost(const QString &baseUrl) {
    root->hosts.setCandidateHosts({baseUrl});
    root->hosts.setApiHost(baseUrl);
    root->hosts.setHostChosen(true);
}

QStringList TestRoot::eventNames() const {
    QStringList out;
    for (const auto &e : sink->events) out << e.name;
    return out;
}

} // namespace vesk::test

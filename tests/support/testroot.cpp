#include "support/testroot.h"

#include "app/foundation/taskscope.h"
#include "support/asynctest.h"

#include <QDir>

namespace vesk::test {

TestRoot::TestRoot() : TestRoot(Options{}) {}

TestRoot::TestRoot(Options options) {
    channel = std::make_unique<FakeChannelHandler>(vpnChannel);
    const QString settingsPath = options.settingsPath.isEmpty() ? DeploymentSettings::defaultPath() : options.settingsPath;
    PlatformLayers platform;
    platform.links = &links;
    platform.vpnChannel = &vpnChannel;
    platform.urlLauncher = launcher;
    platform.deviceInfo = device;
    platform.analyticsSink = sink;
    platform.secureStorage = [this](const QString &account) {
        storageAccounts << account;
        return std::static_pointer_cast<SecureStorage>(storage);
    };
    platform.countryList = countries;
    platform.phoneNumbers = phones;
    platform.flags = flags;
    platform.imageCache = images;
    QDir().mkpath(downloadsFolder());
    imageFiles = std::make_shared<LinuxImageFiles>(downloadsFolder(), dir.filePath(QStringLiteral("tmp")),
                                                   dir.filePath(QStringLiteral("share")));
    platform.imageFiles = imageFiles;
    platform.shareService = share;
    platform.preferencesFile = dir.filePath(QStringLiteral("preferences.ini"));
    platform.localNotifier = [this] { return std::static_pointer_cast<LocalNotifier>(notifier); };
    platform.notificationsFile = dir.filePath(QStringLiteral("notifications.json"));
    platform.storeFacility = store;
    platform.application = options.application;
    root = std::make_unique<CompositionRoot>(DeploymentSettings::load(settingsPath), platform);
    root->secure.openFor(root->context.app());
}

TestRoot::~TestRoot() {
    // Work still waiting on an answer would stay suspended for ever once the
    // root is gone; let it end first, within a bound. A dialog nobody answered
    // will not be answered now: the work awaiting it ends as the root's
    // teardown would end it. The bound is generous: work that ends at all
    // ends in milliseconds on a quiet machine, but a region test a test left
    // running took more than two seconds on a busy one.
    if (root) root->dialogs.cancelAll();
    waitUntil([] { return TaskScope::running() == 0; }, std::chrono::seconds(10));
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

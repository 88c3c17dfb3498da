#pragma once
#include "app/shell/compositionroot.h"
#include "fakes/fakecountrylist.h"
#include "fakes/fakedeviceinfo.h"
#include "fakes/fakeflagsource.h"
#include "fakes/fakelocalnotifier.h"
#include "fakes/fakeflagsource.h"
#include "fakes/fakeimagecache.h"
#include "fakes/fakephonenumbers.h"
#include "fakes/fakeshareservice.h"
#include "fakes/fakestorefacility.h"
#include "fakes/fakeurllauncher.h"
#include "fakes/memoryanalyticssink.h"
#include "platform/linksource.h"
#include "platform/linuximagefiles.h"
#include "platform/memorysecurestorage.h"
#include "support/fakechannelhandler.h"

#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace vesk::test {

// The application's composition root as production builds it, over fakes of
// the platform layers that tests can script and read: a private preferences
// file, in-memory secure storage and analytics, scripted device information,
// a recording URL launcher, a scripted country list, a recording notifier,
// scripted region flags (none unless a test gives some), a scripted image
// cache, image files in private folders (downloadsFolder(), created), a
// recording share service and a fake runner on the VPN channel; the test's
// application only where a test hands it in.
class TestRoot {
public:
    struct Options {
        QString settingsPath; // empty: $VESK_CONFIG (the development settings)
        // The application whose state the root's activity follows: none,
        // and so never active, unless a test hands in its own.
        QGuiApplication *application = nullptr;
    };
    TestRoot();
    explicit TestRoot(Options options);
    ~TestRoot();

    CompositionRoot &operator*() { return *root; }
    CompositionRoot *operator->() { return root.get(); }

    // Makes a backend base URL the chosen and only candidate host.
    void useHost(const QString &baseUrl);
    // Analytics events by name, in order.
    QStringList eventNames() const;
    // Where saved pictures go.
    QString downloadsFolder() const { return dir.filePath(QStringLiteral("Downloads")); }

    QTemporaryDir dir;
    LinkSource links;
    // Each root's own, so a root's handler never answers another's calls;
    // it outlives the root, which is declared after it.
    MethodChannel vpnChannel{QStringLiteral("com.trevanta.app/vpn")};
    std::unique_ptr<FakeChannelHandler> channel;
    std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();
    std::shared_ptr<FakeDeviceInfo> device = std::make_shared<FakeDeviceInfo>();
    std::shared_ptr<MemoryAnalyticsSink> sink = std::make_shared<MemoryAnalyticsSink>();
    std::shared_ptr<MemorySecureStorage> storage = std::make_shared<MemorySecureStorage>(QString());
    QStringList storageAccounts; // every keychain account the store opened
    std::shared_ptr<FakeCountryList> countries = std::make_shared<FakeCountryList>();
    std::shared_ptr<FakePhoneNumbers> phones = std::make_shared<FakePhoneNumbers>();
    std::shared_ptr<FakeLocalNotifier> notifier = std::make_shared<FakeLocalNotifier>();
    std::shared_ptr<FakeFlagSource> flags = std::make_shared<FakeFlagSource>();
    std::shared_ptr<FakeImageCache> images = std::make_shared<FakeImageCache>();
    std::shared_ptr<LinuxImageFiles> imageFiles;
    std::shared_ptr<FakeShareService> share = std::make_shared<FakeShareService>();
    // Unavailable unless a test says otherwise.
    std::shared_ptr<FakeStoreFacility> store = std::make_shared<FakeStoreFacility>();
    std::unique_ptr<CompositionRoot> root;
};

} // namespace vesk::test

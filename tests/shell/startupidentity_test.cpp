#include "app/foundation/appcontext.h"
#include "app/foundation/logsink.h"
#include "app/shell/compositionroot.h"
#include "app/shell/startup.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;
using vesk::test::runTask;

namespace {

QString md5Of(const char *text) { return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex()); }

// A root over fakes whose device describes itself as a MacBook Air; the log
// lines written meanwhile are kept.
class StartupIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        fresh();
        setLogObserver([this](const QString &line) { logLines << line; });
    }
    void TearDown() override { setLogObserver({}); }

    // A new root, as a new process start builds it.
    void fresh() {
        world = std::make_unique<test::TestRoot>();
        world->device->description = {QStringLiteral("desk-1"), QStringLiteral("Mac14,2"), QStringLiteral("GUID-1234"),
                                      {{QStringLiteral("model"), QStringLiteral("Mac14,2")}}};
        world->device->names.insert(QStringLiteral("Mac14,2"), QStringLiteral("MacBook Air"));
        world->storageAccounts.clear(); // only what start-up opens counts
    }
    // The root built again over the same platform layers (preferences file,
    // keychain, device), as the next start of the application builds it.
    void restart() {
        const DeploymentSettings settings = root().settings;
        const PlatformLayers platform = root().platformLayers;
        world->root.reset();
        world->root = std::make_unique<CompositionRoot>(settings, platform);
        world->storageAccounts.clear();
    }
    CompositionRoot &root() { return **world; }

    // The identity step of the start-up sequence, with the defaults runStartup hands it.
    void initIdentity() {
        CompositionRoot &r = root();
        IdentityDefaults known;
        known.globalMode = r.tunnel.currentGlobalMode();
        known.apiHostInList = r.hosts.apiHostInList();
        known.savedHost = r.prefs.stringValue(QStringLiteral("host"));
        runTask(initAppContext(r.context, r.secure, r.analytics, known));
    }
    // The identity steps of the start-up sequence, as runStartup takes them.
    void startUp() {
        auto services = setUpServices(root());
        auto clipboard = readClipboardLaunchParameters(root().context, *world->share);
        runTask(std::move(services));
        runTask(std::move(clipboard));
        applyClipboardSource(root().context);
        identityDefaultsFrom = world->sink->defaultCalls.size();
        initIdentity();
    }

    std::unique_ptr<test::TestRoot> world;
    qsizetype identityDefaultsFrom = 0; // the first default-parameter call of the identity step
    QStringList logLines;
};

TEST_F(StartupIdentityTest, RegistersInOrderAndReportsTheIdentity) {
    world->share->clipboard = QStringLiteral("https://dl.example.test/get?source=abc&u=77");
    startUp();

    EXPECT_EQ(root().setUpOrder(),
              (QStringList{"Preferences", "AnalyticsService", "PackageInfo", "ApiClient", "TunnelService", "SecureStorage"}));
    EXPECT_EQ(world->storageAccounts, QStringList{QStringLiteral("vesk_app_config_service")});
    EXPECT_TRUE(loggerCreated());

    AppContext &ctx = root().context;
    const QString md5 = md5Of("GUID-1234");
    EXPECT_EQ(ctx.device(), md5);
    EXPECT_EQ(ctx.deviceModel(), QStringLiteral("MacBook Air"));
    EXPECT_EQ(ctx.deviceBrand(), QStringLiteral("apple"));
    EXPECT_EQ(ctx.clipboardSource(), QStringLiteral("abc"));
    EXPECT_EQ(ctx.clipboardData().value(QStringLiteral("u")).toString(), QStringLiteral("77"));
    EXPECT_FALSE(world->storage->values().contains(QStringLiteral("deviceID"))); // the computed identifier is not stored

    root().analytics.logEvent(QStringLiteral("app_open"));
    ASSERT_FALSE(world->sink->events.isEmpty());
    const auto &event = world->sink->events.last();
    EXPECT_EQ(event.name, QStringLiteral("app_open"));
    const QJsonObject defaults = QJsonObject::fromVariantMap(event.defaults);
    // The routing mode as the tunnel service holds it, sent as 1 or 0.
    const QVariant mode = root().tunnel.property("globalMode");
    const int expectedGlobalMode = mode.isValid() && mode.toBool() ? 1 : 0;
    const struct {
        const char *name;
        QJsonValue value;
    } expected[] = {
        {"app", QStringLiteral("vesk")},
        {"version", ctx.package().version},
        {"source", QStringLiteral("marvet")},
        {"clipboard_source", QStringLiteral("abc")},
        {"channel", QStringLiteral("seo")},
        {"platform", QStringLiteral("macos")},
        {"device", md5},
        {"device_model", QStringLiteral("MacBook Air")},
        {"os_version", QStringLiteral("Test OS 1.0")},
        {"global_mode", expectedGlobalMode},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(defaults.value(QLatin1String(e.name)), e.value);
    }
    // The language is reported by the localisation, never by the identity step.
    EXPECT_EQ(defaults.value(QStringLiteral("lang_code")).toString(), root().l10n.language());
    for (qsizetype i = identityDefaultsFrom; i < world->sink->defaultCalls.size(); ++i)
        EXPECT_FALSE(world->sink->defaultCalls.at(i).contains(QStringLiteral("lang_code")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("test_hub")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("is_physical_device")));
    EXPECT_TRUE(logLines.isEmpty() || !logLines.join(QLatin1Char('\n')).contains(QLatin1String("GUID-1234")));
}

TEST_F(StartupIdentityTest, StoredDeviceIdentifierWinsUnlessEmpty) {
    const struct {
        const char *name;
        std::optional<QString> stored;
        bool usesStored;
    } cases[] = {
        {"stored", QStringLiteral("dev-stored"), true},
        {"empty stored counts as absent", QString(), false},
        {"undecryptable stored counts as absent", std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        startUp();
        if (c.stored)
            runTask(root().secure.write(QStringLiteral("deviceID"), *c.stored));
        else
            world->storage->values().insert(QStringLiteral("deviceID"), QStringLiteral("tampered"));
        initIdentity();
        if (c.usesStored)
            EXPECT_EQ(root().context.device(), *c.stored);
        else
            EXPECT_EQ(root().context.device(), md5Of("GUID-1234"));
    }
}

TEST_F(StartupIdentityTest, DeviceInformationFailureEndsTheStep) {
    runTask(setUpServices(root()));
    world->device->failing = true;
    EXPECT_THROW(initIdentity(), std::exception);
}

// A repeat of the set-up in the same process (the background run's repeat
// events) sees what another process wrote to the preferences meanwhile.
TEST_F(StartupIdentityTest, ASecondSetUpReadsThePreferencesAgain) {
    runTask(setUpServices(root()));
    {
        QSettings other(root().platformLayers.preferencesFile, QSettings::IniFormat);
        other.setValue(QStringLiteral("nextConfig"), QStringLiteral("2030-01-01 00:00:00.000"));
        other.sync();
    }
    EXPECT_FALSE(root().prefs.contains(QStringLiteral("nextConfig")));
    runTask(setUpServices(root()));
    EXPECT_EQ(root().prefs.value(QStringLiteral("nextConfig")).toString(), QStringLiteral("2030-01-01 00:00:00.000"));
}

TEST_F(StartupIdentityTest, PreferenceAppWordNamesTheKeychainAccount) {
    runTask(setUpServices(root()));
    root().prefs.setValue(QStringLiteral("app"), QStringLiteral("other"));
    restart(); // the next start reads the word before it opens the keychain
    runTask(setUpServices(root()));
    EXPECT_EQ(root().context.app(), QStringLiteral("other"));
    EXPECT_EQ(world->storageAccounts, QStringList{QStringLiteral("other_app_config_service")});
}

} // namespace

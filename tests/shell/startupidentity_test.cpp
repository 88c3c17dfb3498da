#include "app/tunnel/tunnelservice.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/logsink.h"
#include "app/foundation/packageinfo.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securestoragefactory.h"
#include "app/foundation/securevaluestore.h"
#include "app/foundation/serviceregistry.h"
#include "app/shell/startup.h"
#include "fakes/fakedeviceinfo.h"
#include "platform/memorysecurestorage.h"
#include "support/asynctest.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::runTask;

namespace {

class StartupIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServiceRegistry::instance().clear();
        AppContext::instance().reset();
        analyticsPath = dir.filePath(QStringLiteral("analytics.jsonl"));
        qputenv("VESK_ANALYTICS_LOG", analyticsPath.toLocal8Bit());
        storage = std::make_shared<MemorySecureStorage>(QString());
        setSecureStorageFactory([this](const QString &account) {
            accounts << account;
            return storage;
        });
        device = std::make_shared<FakeDeviceInfo>();
        device->description = {QStringLiteral("desk-1"), QStringLiteral("Mac14,2"), QStringLiteral("GUID-1234"),
                               {{QStringLiteral("model"), QStringLiteral("Mac14,2")}}};
        device->names.insert(QStringLiteral("Mac14,2"), QStringLiteral("MacBook Air"));
        setDeviceInfoSource(device);
        setLogObserver([this](const QString &line) { logLines << line; });
    }
    void TearDown() override {
        setLogObserver({});
        setSecureStorageFactory({});
        setDeviceInfoSource(nullptr);
        qunsetenv("VESK_ANALYTICS_LOG");
        ServiceRegistry::instance().clear();
        AppContext::instance().reset();
    }

    // The identity steps of the start-up sequence, as runStartup takes them.
    void startUp() {
        auto services = registerServices();
        auto clipboard = readClipboardLaunchParameters();
        runTask(std::move(services));
        runTask(std::move(clipboard));
        applyClipboardSource();
        runTask(initAppContext());
    }

    QList<QJsonObject> analyticsLines() const {
        QList<QJsonObject> out;
        QFile f(analyticsPath);
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
        return out;
    }

    QTemporaryDir dir;
    QString analyticsPath;
    std::shared_ptr<MemorySecureStorage> storage;
    std::shared_ptr<FakeDeviceInfo> device;
    QStringList accounts;
    QStringList logLines;
};

TEST_F(StartupIdentityTest, RegistersInOrderAndReportsTheIdentity) {
    QGuiApplication::clipboard()->setText(QStringLiteral("https://dl.example.test/get?source=abc&u=77"));
    startUp();

    EXPECT_EQ(ServiceRegistry::instance().order(),
              (QStringList{"Preferences", "AnalyticsService", "PackageInfo", "ApiClient", "TunnelService", "SecureStorage"}));
    EXPECT_EQ(accounts, QStringList{QStringLiteral("vesk_app_config_service")});
    EXPECT_TRUE(loggerCreated());

    auto &ctx = AppContext::instance();
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash("GUID-1234", QCryptographicHash::Md5).toHex());
    EXPECT_EQ(ctx.device(), md5);
    EXPECT_EQ(ctx.deviceModel(), QStringLiteral("MacBook Air"));
    EXPECT_EQ(ctx.deviceBrand(), QStringLiteral("apple"));
    EXPECT_EQ(ctx.clipboardSource(), QStringLiteral("abc"));
    EXPECT_EQ(ctx.clipboardData().value(QStringLiteral("u")).toString(), QStringLiteral("77"));
    EXPECT_FALSE(storage->values().contains(QStringLiteral("deviceID"))); // the computed identifier is not stored

    ServiceRegistry::instance().get<AnalyticsService>()->logEvent(QStringLiteral("app_open"));
    const auto lines = analyticsLines();
    ASSERT_FALSE(lines.isEmpty());
    const QJsonObject event = lines.last();
    EXPECT_EQ(event.value(QStringLiteral("event")).toString(), QStringLiteral("app_open"));
    const QJsonObject defaults = event.value(QStringLiteral("defaults")).toObject();
    // The routing mode as the tunnel service holds it, sent as 1 or 0.
    const QVariant mode = ServiceRegistry::instance().get<TunnelService>()->property("globalMode");
    const int expectedGlobalMode = mode.isValid() && mode.toBool() ? 1 : 0;
    const struct {
        const char *name;
        QJsonValue value;
    } expected[] = {
        {"app", QStringLiteral("vesk")},
        {"version", ServiceRegistry::instance().get<PackageInfo>()->version},
        {"source", QStringLiteral("marvet")},
        {"clipboard_source", QStringLiteral("abc")},
        {"channel", QStringLiteral("seo")},
        {"platform", QStringLiteral("macos")},
        {"device", md5},
        {"device_model", QStringLiteral("MacBook Air")},
        {"os_version", QStringLiteral("Test OS 1.0")},
        {"global_mode", expectedGlobalMode},
        {"lang_code", QJsonValue()},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(defaults.value(QLatin1String(e.name)), e.value.isNull() ? QJsonValue(QJsonValue::Undefined) : e.value);
    }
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
        ServiceRegistry::instance().clear();
        storage->values().clear();
        startUp();
        if (c.stored)
            runTask(writeSecureValue(QStringLiteral("deviceID"), *c.stored));
        else
            storage->values().insert(QStringLiteral("deviceID"), QStringLiteral("tampered"));
        runTask(initAppContext());
        if (c.usesStored)
            EXPECT_EQ(AppContext::instance().device(), *c.stored);
        else
            EXPECT_EQ(AppContext::instance().device(), QString::fromLatin1(QCryptographicHash::hash("GUID-1234", QCryptographicHash::Md5).toHex()));
    }
}

TEST_F(StartupIdentityTest, DeviceInformationFailureEndsTheStep) {
    runTask(registerServices());
    device->failing = true;
    EXPECT_THROW(runTask(initAppContext()), std::exception);
}

TEST_F(StartupIdentityTest, PreferenceAppWordNamesTheKeychainAccount) {
    runTask(registerServices());
    ServiceRegistry::instance().get<Preferences>()->setValue(QStringLiteral("app"), QStringLiteral("other"));
    AppContext::instance().reset();
    accounts.clear();
    runTask(registerServices()); // a second registration reloads the store and replaces the rest
    EXPECT_EQ(AppContext::instance().app(), QStringLiteral("other"));
    EXPECT_EQ(accounts, QStringList{QStringLiteral("other_app_config_service")});
    ServiceRegistry::instance().get<Preferences>()->remove(QStringLiteral("app"));
}

} // namespace

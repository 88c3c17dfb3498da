#pragma once
#include "app/foundation/configvalues.h"
#include "app/tunnel/tunnelservice.h"
#include "support/asynctest.h"
#include "support/fakechannelhandler.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QHash>

#include <memory>

namespace vesk::test {

inline QString simCorePath(const char *variant = nullptr) {
    const QString lib = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib"));
    if (!variant) return lib + QStringLiteral("/libcore.so");
    return lib + QStringLiteral("/core-variants/libcore-%1.so").arg(QLatin1String(variant));
}

// Remote configuration values as a test scripts them.
class MapConfigValues : public ConfigValues {
public:
    QHash<QString, QString> values;
    std::optional<QString> value(const QString &key) const override {
        if (!values.contains(key)) return std::nullopt;
        return values.value(key);
    }
};

// The signed-in user the tunnel commands carry.
inline User tunnelUser(const QString &token, const QString &name, const QString &uid) {
    User u;
    u.token = token;
    if (!name.isEmpty()) u.name = name;
    if (!uid.isEmpty()) u.uid = uid;
    return u;
}

// The composition root over fakes, with the identity the tunnel commands
// carry, and a tunnel service of the test's own over the root's preferences,
// analytics, identity, user and VPN channel (on which the fake runner
// answers).
class TunnelTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<TestRoot>(rootOptions);
        channel = world->channel.get();
        world->device->os = QStringLiteral("14.2.1 Beta");
        AppContext &context = root().context;
        context.setApp(QStringLiteral("Vesk"));
        context.setDevice(QStringLiteral("dev-id-1"));
        context.setDeviceValues(QStringLiteral("Dev's MacBook"), QStringLiteral("Apple"), QStringLiteral("MacBookPro18,1"),
                                QStringLiteral("MacBookPro18,1"), {});
        tasks = std::make_unique<TaskScope>(root().errors);
    }
    void TearDown() override {
        // Let echoes and background property requests finish before the fakes go.
        waitUntil([] { return false; }, std::chrono::milliseconds(20));
        service.reset();
        tasks.reset();
        world.reset();
    }

    CompositionRoot &root() { return **world; }
    Preferences &prefs() { return root().prefs; }
    AnalyticsService &analytics() { return root().analytics; }

    // withCore: the full simulated core library, or a path where nothing is.
    TunnelService &makeService(bool withCore, QString corePath = {}) {
        TunnelOptions options;
        options.coreLibraryPath = !corePath.isEmpty() ? corePath
                                  : withCore          ? simCorePath()
                                                      : QStringLiteral("/nonexistent/vesk/core/libcore.so");
        options.pollInterval = std::chrono::milliseconds(1);
        service.reset();
        service = std::make_unique<TunnelService>(prefs(), analytics(), root().context, root().user, config,
                                                  *root().platformLayers.vpnChannel, root().errors, options);
        return *service;
    }

    TestRoot::Options rootOptions; // a fixture's own, set before SetUp
    std::unique_ptr<TestRoot> world;
    FakeChannelHandler *channel = nullptr;
    MapConfigValues config;
    std::unique_ptr<TaskScope> tasks; // the start-up's background work
    std::unique_ptr<TunnelService> service;
};

inline StringArgs args(std::initializer_list<std::pair<QString, QString>> init) { return StringArgs(init); }

inline std::string describe(const StringArgs &a) {
    QStringList parts;
    for (const auto &kv : a.items()) parts << kv.first + QLatin1Char('=') + kv.second;
    return parts.join(QLatin1Char(',')).toStdString();
}

} // namespace vesk::test

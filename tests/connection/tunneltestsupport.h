#pragma once
#include "app/tunnel/tunnelservice.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/preferences.h"
#include "app/foundation/serviceregistry.h"
#include "fakes/memoryanalyticssink.h"
#include "support/asynctest.h"
#include "support/fakechannelhandler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QTemporaryDir>

#include <memory>

namespace vesk::test {

inline QString simCorePath(const char *variant = nullptr) {
    const QString lib = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib"));
    if (!variant) return lib + QStringLiteral("/libcore.so");
    return lib + QStringLiteral("/core-variants/libcore-%1.so").arg(QLatin1String(variant));
}

inline TunnelIdentity testIdentity() {
    return TunnelIdentity{QStringLiteral("Vesk"),  QStringLiteral("Dev's MacBook"), QStringLiteral("Apple"),
                          QStringLiteral("MacBookPro18,1"), QStringLiteral("14.2.1 Beta"), QStringLiteral("dev-id-1"),
                          QStringLiteral("1.0.0")};
}

// A fresh preferences store and analytics service in the registry, and the
// fake runner on the VPN channel, for every test.
class TunnelTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto &registry = ServiceRegistry::instance();
        registry.setAllowReassignment(true);
        prefs = std::make_shared<Preferences>(prefsDir.filePath(QStringLiteral("prefs.ini")));
        registry.registerInstance<Preferences>(QStringLiteral("Preferences"), prefs);
        analytics = std::make_shared<AnalyticsService>(std::make_shared<MemoryAnalyticsSink>());
        registry.registerInstance<AnalyticsService>(QStringLiteral("AnalyticsService"), analytics);
        channel = std::make_unique<FakeChannelHandler>();
    }
    void TearDown() override {
        // Let echoes and background property requests finish before the fakes go.
        waitUntil([] { return false; }, std::chrono::milliseconds(20));
        service.reset();
        channel.reset();
    }

    // withCore: the full simulated core library, or a path where nothing is.
    TunnelService &makeService(bool withCore, QString corePath = {}) {
        TunnelEnvironment env;
        env.identity = testIdentity;
        env.remoteConfigValue = [this](const QString &key) -> std::optional<QString> {
            if (!config.contains(key)) return std::nullopt;
            return config.value(key);
        };
        env.currentUser = [this] { return user; };
        env.selectedNode = [this] { return selected; };
        env.coreLibraryPath = !corePath.isEmpty() ? corePath
                              : withCore          ? simCorePath()
                                                  : QStringLiteral("/nonexistent/vesk/core/libcore.so");
        env.pollInterval = std::chrono::milliseconds(1);
        service = std::make_unique<TunnelService>(std::move(env));
        return *service;
    }

    QTemporaryDir prefsDir;
    std::shared_ptr<Preferences> prefs;
    std::shared_ptr<AnalyticsService> analytics;
    std::unique_ptr<FakeChannelHandler> channel;
    std::unique_ptr<TunnelService> service;
    QHash<QString, QString> config;
    std::optional<TunnelUser> user;
    std::optional<ServerNode> selected;
};

inline StringArgs args(std::initializer_list<std::pair<QString, QString>> init) { return StringArgs(init); }

inline std::string describe(const StringArgs &a) {
    QStringList parts;
    for (const auto &kv : a.items()) parts << kv.first + QLatin1Char('=') + kv.second;
    return parts.join(QLatin1Char(',')).toStdString();
}

} // namespace vesk::test

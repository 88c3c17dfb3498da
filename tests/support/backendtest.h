#pragma once
#include "app/backend/apiclient.h"
#include "app/backend/backendenvironment.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/preferences.h"
#include "app/foundation/serviceregistry.h"
#include "platform/memoryanalyticssink.h"
#include "platform/memorysecurestorage.h"
#include "sim/backend/simbackend.h"
#include "support/asynctest.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vesk::test {

// A fresh backend world per test: registry services, host state, remote
// configuration, an in-memory secure store, and a simulated backend on
// loopback that is the chosen host.
class BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.isValid());
        QSettings().clear();
        auto &registry = ServiceRegistry::instance();
        registry.clear();
        registry.setAllowReassignment(true);
        prefs = std::make_shared<Preferences>();
        sink = std::make_shared<MemoryAnalyticsSink>();
        analytics = std::make_shared<AnalyticsService>(sink);
        storage = std::make_shared<MemorySecureStorage>(QStringLiteral("vesk_test"));
        registry.registerInstance<SecureStorage>(QStringLiteral("SecureStorage"), storage);
        api = std::make_shared<ApiClient>();
        api->setAnalytics(analytics);
        registry.registerInstance<Preferences>(QStringLiteral("preferences"), prefs);
        registry.registerInstance<AnalyticsService>(QStringLiteral("analytics"), analytics);
        registry.registerInstance<ApiClient>(QStringLiteral("api"), api);
        resetBackendEnvironment();
        if (!translatedTexts) {
            // Untranslated keys keep the expectations independent of the tables.
            backendEnvironment().translate = [](const QString &key, const QVariantMap &) { return key; };
            backendEnvironment().hasTranslation = [](const QString &) { return false; };
        }
        backendEnvironment().version = [] { return QStringLiteral("1.3.0"); };
        backendEnvironment().bundleId = [] { return QStringLiteral("com.lumoviq.macos"); };
        HostState::instance().reset();
        RemoteConfig::instance().reset();
        AppContext::instance().reset();
        AppContext::instance().setApp(QStringLiteral("vesk"));
        AppContext::instance().setDeviceId(QStringLiteral("0123456789abcdef0123456789abcdef"));
        AppContext::instance().setClipboardData({});
    }

    void TearDown() override {
        RemoteConfig::instance().reset();
        HostState::instance().reset();
        ServiceRegistry::instance().clear();
    }

    // Starts the simulated backend and makes it the chosen host.
    void startBackend(bool tls = false) {
        sim = std::make_unique<sim::SimBackend>();
        sim->setTls(tls);
        ASSERT_TRUE(sim->listen());
        auto &hosts = HostState::instance();
        hosts.setCandidateHosts({sim->baseUrl()});
        hosts.setApiHost(sim->baseUrl());
        hosts.setHostChosen(true);
    }

    QList<QJsonObject> analyticsEvents() const {
        QList<QJsonObject> out;
        for (const auto &e : sink->events)
            out << QJsonObject{{"event", e.name}, {"params", QJsonObject::fromVariantMap(e.params)}};
        return out;
    }

    // Set before SetUp runs to have the built-in tables translate texts.
    bool translatedTexts = false;
    QTemporaryDir tempDir;
    std::shared_ptr<MemoryAnalyticsSink> sink;
    std::shared_ptr<MemorySecureStorage> storage;
    std::shared_ptr<Preferences> prefs;
    std::shared_ptr<AnalyticsService> analytics;
    std::shared_ptr<ApiClient> api;
    std::unique_ptr<sim::SimBackend> sim;
};

} // namespace vesk::test

/*
 * Gives account tests a clean application world around process-wide singletons. SetUp wipes what
 * an earlier test may have left in the settings, the registry, the host state and the remote
 * configuration, then builds new services and registers them under the names they are looked up
 * by. A derived test calls startBackend once SetUp is done, and from then on requests can go to
 * the simulated backend over loopback. TearDown resets the singletons again, because they outlive
 * the fixture object.
 */
#pragma once
#include "app/backend/apiclient.h"
#include "app/backend/backendenvironment.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/core/analyticsservice.h"
#include "platform/memoryanalyticssink.h"
#include "app/core/appcontext.h"
#include "app/core/preferences.h"
#include "app/core/serviceregistry.h"
#include "sim/backend/simbackend.h"
#include "support/asynctest.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk::test {

// Like the backend tests' world, with the analytics over an in-memory sink.

// A fresh backend world per test: registry services, host state, remote
// configuration, an in-memory secure store, and a simulated backend on
// loopback that is the chosen host.
class SimBackendTest : public ::testing::Test {
protected:
    // The settings are emptied before Preferences is built, and the registry is cleared before
    // anything is registered, so no service starts from a previous test's values. The ASSERT ends
    // this method early if there is no temporary directory.
    void SetUp() override {
        ASSERT_TRUE(tempDir.isValid());
        analyticsLog = tempDir.filePath(QStringLiteral("analytics.jsonl"));
        qputenv("VESK_ANALYTICS_LOG", analyticsLog.toLocal8Bit());
        QSettings().clear();
        auto &registry = ServiceRegistry::instance();
        registry.clear();
        registry.setAllowReassignment(true);
        prefs = std::make_shared<Preferences>();
        analytics = std::make_shared<AnalyticsService>(std::make_shared<MemoryAnalyticsSink>());
        api = std::make_shared<ApiClient>();
        api->setAnalytics(analytics);
        registry.registerInstance<Preferences>(QStringLiteral("preferences"), prefs);
        registry.registerInstance<AnalyticsService>(QStringLiteral("analytics"), analytics);
        registry.registerInstance<ApiClient>(QStringLiteral("api"), api);
        // The reset comes before the two overrides below; the other way round it would undo them.
        resetBackendEnvironment();
        backendEnvironment().version = [] { return QStringLiteral("1.3.0"); };
        backendEnvironment().bundleId = [] { return QStringLiteral("com.lumoviq.macos"); };
        HostState::instance().reset();
        RemoteConfig::instance().reset();
        AppContext::instance().setApp(QStringLiteral("vesk"));
        AppContext::instance().setDeviceId(QStringLiteral("0123456789abcdef0123456789abcdef"));
        AppContext::instance().setClipboardData({});
    }

    void TearDown() override {
        RemoteConfig::instance().reset();
        HostState::instance().reset();
        ServiceRegistry::instance().clear();
        qunsetenv("VESK_ANALYTICS_LOG");
    }

    // Starts the simulated backend and makes it the chosen host.
    void startBackend(bool tls = false) {
        // A second call replaces the earlier backend, which is destroyed here.
        sim = std::make_unique<sim::SimBackend>();
        sim->setTls(tls);
        ASSERT_TRUE(sim->listen());
        auto &hosts = HostState::instance();
        hosts.setCandidateHosts({sim->baseUrl()});
        hosts.setApiHost(sim->baseUrl());
        hosts.setHostChosen(true);
    }

    // Returns an empty list when the file cannot be opened, so a missing log and an empty one look
    // alike. Empty pieces, such as the one after the last newline, are skipped.
    QList<QJsonObject> analyticsEvents() const {
        QList<QJsonObject> out;
        QFile f(analyticsLog);
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
        return out;
    }

    // Declared first, so the directory is removed only after the members below are destroyed.
    QTemporaryDir tempDir;
    QString analyticsLog;
    std::shared_ptr<Preferences> prefs;
    std::shared_ptr<AnalyticsService> analytics;
    std::shared_ptr<ApiClient> api;
    std::unique_ptr<sim::SimBackend> sim;
};

} // namespace vesk::test

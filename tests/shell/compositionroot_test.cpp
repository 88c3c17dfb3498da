// The composition root as the application builds it: every parameter object
// it hands out is complete, every page state it registers can be made, and a
// missing platform layer stops the build with its name.
#include "app/backend/apiclient.h"
#include "app/connection/probetrust.h"
#include "app/foundation/deploymentsettings.h"
#include "app/shell/compositionroot.h"
#include "app/shell/startup.h"
#include "platform/linksource.h"
#include "platform/methodchannel.h"
#include "support/testroot.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace vesk;

namespace {

const QString kChannelName = QStringLiteral("vesk.test/composition");

TEST(CompositionRootTest, BuiltAsTheApplicationBuildsItEveryDependencyIsSet) {
    LinkSource links;
    MethodChannel channel(kChannelName);
    std::unique_ptr<CompositionRoot> root;
    ASSERT_NO_THROW(root = buildCompositionRoot(qGuiApp, links, channel));
    EXPECT_NO_THROW(root->platformLayers.requireComplete());
    EXPECT_NO_THROW(root->homeEnvironment().requireComplete());
    EXPECT_NO_THROW(root->nodeEnvironment().requireComplete());
}

// The root's activity follows the application it is handed and nothing
// else: without one, whatever the process's application reports, it is never
// active and announces nothing.
TEST(CompositionRootTest, TheActivityFollowsTheApplicationItIsHandedAndNoOther) {
    const struct {
        const char *name;
        QGuiApplication *application;
    } cases[] = {{"handed the application", qGuiApp}, {"handed none", nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestRoot::Options options;
        options.application = c.application;
        test::TestRoot root(options);
        AppActivity &activity = root->activity;
        EXPECT_EQ(activity.state(), c.application ? c.application->applicationState() : Qt::ApplicationInactive);
        QList<Qt::ApplicationState> heard;
        QObject::connect(&activity, &AppActivity::stateChanged, [&](Qt::ApplicationState state) { heard << state; });

        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_EQ(activity.active(), c.application != nullptr);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
        EXPECT_FALSE(activity.active());
        EXPECT_EQ(activity.state(), c.application ? Qt::ApplicationHidden : Qt::ApplicationInactive);
        const QList<Qt::ApplicationState> reported{Qt::ApplicationActive, Qt::ApplicationHidden};
        EXPECT_EQ(heard, c.application ? reported : QList<Qt::ApplicationState>());
    }
}

// A page state is built when its page opens: each one the features register
// is built here once, so a factory over an incomplete environment shows now.
TEST(CompositionRootTest, EveryRegisteredPageStateCanBeBuilt) {
    test::TestRoot root;
    const QStringList names = root->screens.names();
    for (const char *expected : {"init", "home", "nodes"}) EXPECT_TRUE(names.contains(QLatin1String(expected))) << expected;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const ScreenRoute *route = root->screens.find(name);
        ASSERT_NE(route, nullptr);
        if (!route->makeState) continue;
        QObject parent;
        QObject *state = nullptr;
        EXPECT_NO_THROW(state = route->makeState(QVariantMap(), &parent));
        EXPECT_NE(state, nullptr);
    }
}

TEST(CompositionRootTest, AMissingPlatformLayerStopsTheBuildNamingIt) {
    const DeploymentSettings settings = DeploymentSettings::load(DeploymentSettings::defaultPath());
    LinkSource links;
    MethodChannel channel(kChannelName);
    const std::pair<const char *, std::function<void(PlatformLayers &)>> cases[] = {
        {"links", [](PlatformLayers &p) { p.links = nullptr; }},
        {"vpnChannel", [](PlatformLayers &p) { p.vpnChannel = nullptr; }},
        {"urlLauncher", [](PlatformLayers &p) { p.urlLauncher.reset(); }},
        {"deviceInfo", [](PlatformLayers &p) { p.deviceInfo.reset(); }},
        {"analyticsSink", [](PlatformLayers &p) { p.analyticsSink.reset(); }},
        {"secureStorage", [](PlatformLayers &p) { p.secureStorage = nullptr; }},
        {"countryList", [](PlatformLayers &p) { p.countryList.reset(); }},
        {"phoneNumbers", [](PlatformLayers &p) { p.phoneNumbers.reset(); }},
        {"localNotifier", [](PlatformLayers &p) { p.localNotifier = nullptr; }},
        {"notificationsFile", [](PlatformLayers &p) { p.notificationsFile.clear(); }},
        {"flags", [](PlatformLayers &p) { p.flags.reset(); }},
        {"imageCache", [](PlatformLayers &p) { p.imageCache.reset(); }},
        {"imageFiles", [](PlatformLayers &p) { p.imageFiles.reset(); }},
        {"shareService", [](PlatformLayers &p) { p.shareService.reset(); }},
        {"storeFacility", [](PlatformLayers &p) { p.storeFacility.reset(); }},
    };
    for (const auto &[name, blank] : cases) {
        SCOPED_TRACE(name);
        PlatformLayers layers = PlatformLayers::desktop(links, channel, settings);
        blank(layers);
        try {
            CompositionRoot root(settings, layers);
            ADD_FAILURE() << "built without " << name;
        } catch (const std::logic_error &e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

TEST(CompositionRootTest, AnEnvironmentWithAGapIsRefusedNamingTheGap) {
    test::TestRoot root;
    HomeEnvironment home = root->homeEnvironment();
    home.urls = nullptr;
    try {
        home.requireComplete();
        ADD_FAILURE() << "home environment accepted without urls";
    } catch (const std::logic_error &e) {
        EXPECT_NE(std::string(e.what()).find("urls"), std::string::npos) << e.what();
    }
    NodeControllerEnvironment nodes = root->nodeEnvironment();
    nodes.probeSsl = nullptr;
    try {
        nodes.requireComplete();
        ADD_FAILURE() << "node environment accepted without probeSsl";
    } catch (const std::logic_error &e) {
        EXPECT_NE(std::string(e.what()).find("probeSsl"), std::string::npos) << e.what();
    }
}

// The node probes share one trust while the process's trust stays as it is,
// and get a new one once roots are installed: the start-up installs them on
// a worker, and probes may start before they are in.
TEST(CompositionRootTest, TheProbesTrustIsMadeAgainWhenTheProcesssTrustChanges) {
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });
    test::TestRoot root;
    const NodeControllerEnvironment env = root->nodeEnvironment();
    ssl_ctx_st *const first = env.probeSsl().context();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(env.probeSsl().context(), first);
    installExtraRootCertificate(root->settings, {});
    ssl_ctx_st *const second = env.probeSsl().context();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(env.probeSsl().context(), second);
}

} // namespace

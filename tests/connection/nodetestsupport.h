/*
 * Builds a controller environment whose callbacks write into two shared recorders, so a test can
 * run the controller and then compare what it asked for, in order. The recorders are held by
 * shared pointer: the test keeps one reference to set answers and read the lists, and the
 * callbacks keep another. The tunnel callbacks also move the fake's own state, so a start or stop
 * shows in the next tunnelUp answer.
 */
#pragma once
// Shared set-up of the node holder tests: a controller over the root's
// services whose tunnel, account and dialogs are fakes that record what they
// were asked.
#include "app/connection/nodecontroller.h"
#include "app/connection/nodeprobe.h"
#include "app/shell/compositionroot.h"

#include <QStringList>

#include <stdexcept>

namespace vesk::test {

struct FakeRegionUi : RegionTestUi {
    QStringList events;
    bool notAllowedAnswer = true;
    // Holds the callback of the latest showTestDialog, so a test cancels by calling it. It is
    // empty until a dialog was shown, and closeTestDialog does not clear it.
    std::function<void()> cancel;
    bool mounted() const override { return true; }
    QCoro::Task<bool> showNotAllowed(QString prefix, QString userType) override {
        events << QStringLiteral("notAllowed:") + prefix + QLatin1Char(':') + userType;
        co_return notAllowedAnswer;
    }
    void openStore(QVariantMap query) override {
        events << QStringLiteral("store:") + query.value(QStringLiteral("type")).toString();
    }
    void showTestDialog(std::function<void()> onCancel) override {
        events << QStringLiteral("testDialog");
        cancel = std::move(onCancel);
    }
    void closeTestDialog() override { events << QStringLiteral("closeTestDialog"); }
    void closeTopPage() override { events << QStringLiteral("closeTopPage"); }
    void showNoServer() override { events << QStringLiteral("noServer"); }
};

struct FakeTunnel {
    bool up = false;
    QStringList calls;
    int failEndpoints = 0;          // how many endpoint sends fail
    QStringList statusRefreshes;    // the node texts of the account status refreshes asked for
};

// The holder's services as the composition root has them.
inline NodeControllerDeps nodeDeps(CompositionRoot &root) {
    return NodeControllerDeps{root.api,   root.hosts,   root.secure,           root.analytics,
                              root.brand, root.country, root.countryDetection, *root.platformLayers.flags,
                              root.errors};
}

inline NodeControllerEnvironment fakeEnvironment(CompositionRoot &root, std::shared_ptr<FakeTunnel> tunnel,
                                                 std::shared_ptr<FakeRegionUi> ui, std::optional<NodeAccount> account) {
    using namespace std::chrono_literals;
    NodeControllerEnvironment env;
    env.account = [account] { return account; };
    env.language = [] { return QStringLiteral("en"); };
    env.tunnelUp = [tunnel] { return tunnel->up; };
    // Finishes without suspending: a QCoro task starts at the call, so the tunnel is already down
    // when the caller gets the task.
    env.stopTunnel = [tunnel]() -> QCoro::Task<> {
        tunnel->calls << QStringLiteral("stop");
        tunnel->up = false;
        co_return;
    };
    env.startTunnel = [tunnel](bool restart) -> QCoro::Task<bool> {
        tunnel->calls << (restart ? QStringLiteral("start:restart") : QStringLiteral("start"));
        tunnel->up = true;
        co_return true;
    };
    env.sendServerEndpoint = [tunnel](NodePtr node) -> QCoro::Task<> {
        // A refused send throws before it is recorded, so calls lists accepted sends alone. With
        // failEndpoints at 2 the first two sends throw and the third adds "endpoint:" and the
        // host.
        if (tunnel->failEndpoints > 0) {
            --tunnel->failEndpoints;
            throw std::runtime_error("endpoint refused");
        }
        tunnel->calls << QStringLiteral("endpoint:") + node->host.value_or(QString());
        co_return;
    };
    env.refreshUserStatus = [tunnel](const QString &nodeText) { tunnel->statusRefreshes << nodeText; };
    env.ui = ui;
    // The trust is built once, while the environment is set up, and the closure keeps it, so
    // asking for it later does not read the settings again.
    env.probeSsl = [ssl = ProbeTrust(nodeProbeSslConfiguration(root.settings))] { return ssl; };
    env.probeLimits.connect = 1s;
    env.probeLimits.handshake = 300ms;
    env.probeLimits.reply = 300ms;
    env.timing.pickInterval = 150ms;
    env.timing.countdownStep = 30ms;
    env.timing.pickWait = 20ms;
    env.timing.fallbackSettle = 20ms;
    env.timing.delayScale = 0.1;
    env.restoreAtStart = false;
    return env;
}

} // namespace vesk::test

#include "app/connection/regiontest.h"

#include "app/core/detach.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <vector>

namespace vesk {

namespace {

// The state of one run, shared by its steps.
struct RegionTestRun : std::enable_shared_from_this<RegionTestRun> {
    QPointer<NodeController> controller;
    QString tier;
    QString region;
    QList<NodePtr> nodes;
    bool silent = false;
    std::unique_ptr<QTimer> pickTimer;
    bool picking = false;
    int pending = 0;
    bool probesDone = false;
    QList<NodePtr> good;
    QList<NodePtr> fallback;
    bool tunnelWasOn = false;
    int countdown = 6;

    NodeControllerEnvironment &env() { return controller->environment(); }
    bool timerActive() const { return pickTimer && pickTimer->isActive(); }
    void cancelTimer() {
        if (pickTimer) pickTimer->stop();
    }

    QCoro::Task<> recordProbeResult(NodePtr node, qint64 delay) {
        auto self = shared_from_this();
        if (delay <= 0) {
            good.append(node);
            co_return;
        }
        ++pending;
        const auto timing = env().timing;
        co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(double(delay) * timing.delayScale)));
        fallback.append(node);
        co_await QCoro::sleepFor(timing.fallbackSettle);
        --pending;
    }

    QCoro::Task<> pickTestedNode() {
        auto self = shared_from_this();
        while (picking) co_await QCoro::sleepFor(env().timing.pickWait);
        if (!controller) co_return;
        if (silent && (controller->regionTestRunning() || controller->selection())) {
            cancelTimer();
            controller->setSilentRegionTestRunning(false);
            picking = false;
            co_return;
        }
        if (timerActive()) {
            const QList<NodePtr> candidates = good.isEmpty() ? fallback : good;
            if (!candidates.isEmpty()) {
                picking = true;
                const NodePtr chosen = candidates.at(int(QRandomGenerator::global()->bounded(quint32(candidates.size()))));
                if (co_await controller->selectNode(tier, region, chosen)) co_await finishRegionTest();
                else picking = false;
            }
        }
        if (timerActive() && probesDone && pending < 1) failRegionTest();
    }

    QCoro::Task<bool> testCountdownStep() {
        if (timerActive() && countdown >= 0) {
            if (pending < 1) --countdown;
            co_await QCoro::sleepFor(env().timing.countdownStep);
            co_return true;
        }
        co_return false;
    }

    QCoro::Task<> finishRegionTest() {
        auto self = shared_from_this();
        cancelTimer();
        if (!controller) co_return;
        controller->setSilentRegionTestRunning(false);
        picking = false;
        controller->setRegionTestRunning(false);
        if (!env().tunnelUp() && tunnelWasOn) {
            const auto &selection = controller->selection();
            const NodePtr node = selection ? selection->selected : NodePtr();
            if (env().refreshUserStatus && node && node->type)
                env().refreshUserStatus(node->name.value_or(QString()) + QLatin1Char('|') + *node->type);
            else if (env().refreshUserStatus)
                env().refreshUserStatus(QString());
            co_await env().startTunnel(true);
        }
        if (!controller) co_return;
        if (!silent && env().ui->mounted()) {
            env().ui->closeTestDialog();
            env().ui->closeTopPage();
        }
        emit controller->changed();
    }

    void failRegionTest() {
        cancelTimer();
        if (!controller) return;
        controller->setSilentRegionTestRunning(false);
        detach(controller->clearNodeSelection());
        picking = false;
        controller->setRegionTestRunning(false);
        if (!silent && env().ui->mounted()) {
            env().ui->closeTestDialog();
            env().ui->showNoServer();
        }
        emit controller->changed();
    }
};

// Who may test the regions of a tier; the prefix of the dialog that says no.
std::optional<std::pair<QString, QVariantMap>> refusal(const QString &tier, const std::optional<NodeAccount> &account) {
    if (tier == QStringLiteral("free") || tier == QStringLiteral("free_signup")) return std::nullopt;
    const bool hasUser = account && account->userType.has_value();
    const QString userType = hasUser && !account->userType->isEmpty() ? *account->userType : QStringLiteral("free");
    if (!hasUser || (tier == QStringLiteral("regular") && userType == QStringLiteral("free")))
        return std::make_pair(QStringLiteral("vip_location_not_allowed"), QVariantMap());
    if (tier == QStringLiteral("vip") && userType != QStringLiteral("vip"))
        return std::make_pair(QStringLiteral("svip_location_not_allowed"), QVariantMap{{QStringLiteral("type"), QStringLiteral("vip")}});
    return std::nullopt;
}

} // namespace

QCoro::Task<> runRegionTest(NodeController &controllerRef, QString tier, QString region, QList<NodePtr> nodes, bool silent) {
    QPointer<NodeController> controller(&controllerRef);
    if (controller->regionTestRunning()) co_return;
    NodeControllerEnvironment &env = controller->environment();
    const std::optional<NodeAccount> account = env.account();
    const QString userType = account && account->userType && !account->userType->isEmpty() ? *account->userType : QStringLiteral("free");

    if (const auto refused = refusal(tier, account)) {
        if (!silent) {
            std::shared_ptr<RegionTestUi> ui = env.ui;
            detach([](std::shared_ptr<RegionTestUi> ui, QString prefix, QString userType, QVariantMap query) -> QCoro::Task<> {
                if (co_await ui->showNotAllowed(prefix, userType)) ui->openStore(query);
            }(ui, refused->first, userType, refused->second));
        }
        co_return;
    }

    if (silent) {
        controller->setSilentRegionTestRunning(true);
    } else {
        controller->setRegionTestRunning(true);
        controller->setSilentRegionTestRunning(false);
    }
    emit controller->changed();

    auto run = std::make_shared<RegionTestRun>();
    run->controller = controller;
    run->tier = tier;
    run->region = region;
    run->nodes = nodes;
    run->silent = silent;
    // Set once the user cancels: keeps the probes and the timer from starting
    // when the cancel comes while the tunnel is still being stopped.
    auto cancelled = std::make_shared<bool>(false);

    if (!silent) {
        std::weak_ptr<RegionTestRun> weak = run;
        env.ui->showTestDialog([weak, cancelled, controller] {
            *cancelled = true;
            if (auto r = weak.lock()) {
                r->cancelTimer();
                r->picking = false;
            }
            if (controller) {
                controller->setRegionTestRunning(false);
                emit controller->changed();
            }
        });
    }

    run->tunnelWasOn = env.tunnelUp();
    if (run->tunnelWasOn) co_await env.stopTunnel();
    if (!controller || *cancelled) co_return;

    // All probes at once; each one's errors stay with it.
    std::vector<QCoro::Task<bool>> probes;
    for (const NodePtr &node : nodes) {
        probes.push_back([](QPointer<NodeController> controller, std::shared_ptr<RegionTestRun> run, NodePtr node) -> QCoro::Task<bool> {
            try {
                if (!controller) co_return false;
                std::weak_ptr<RegionTestRun> weak = run;
                co_return co_await controller->probeNode(node, [weak](NodePtr n, qint64 delay) -> QCoro::Task<> {
                    if (auto r = weak.lock()) {
                        try {
                            co_await r->recordProbeResult(n, delay);
                        } catch (...) {
                        }
                    }
                });
            } catch (...) {
                co_return false;
            }
        }(controller, run, node));
    }

    run->pickTimer = std::make_unique<QTimer>();
    run->pickTimer->setInterval(env.timing.pickInterval);
    std::weak_ptr<RegionTestRun> weak = run;
    QObject::connect(run->pickTimer.get(), &QTimer::timeout, [weak] {
        if (auto r = weak.lock()) detach(r->pickTestedNode());
    });
    run->pickTimer->start();

    for (auto &probe : probes) co_await probe;
    run->probesDone = true;

    run->countdown = 6;
    while (co_await run->testCountdownStep()) {
    }
}

} // namespace vesk

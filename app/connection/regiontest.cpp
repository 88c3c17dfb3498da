/*
 * Probes all nodes of a region at once, with the tunnel down, and selects one at random from the
 * best results so far. runRegionTest() refuses or sets up a run, starts the probes and a pick
 * timer, then stays suspended to keep the run alive. Probe results fill two lists in the shared
 * run; each timer tick starts pickTestedNode(), which draws from them and ends the run through
 * finishRegionTest() or failRegionTest(). The controller may be destroyed while a step is
 * suspended, so steps check it again before using it.
 */
#include "app/connection/regiontest.h"

#include "app/foundation/awaitnamed.h"
#include "app/foundation/errorreporter.h"
#include "app/foundation/logsink.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <vector>

namespace vesk {

namespace {

// Timers here may lose their last owner inside their own timeout signal.
struct LaterDeleter {
    void operator()(QTimer *timer) const {
        if (!timer) return;
        timer->stop();
        timer->deleteLater();
    }
};
std::shared_ptr<QTimer> makeTimer() { return std::shared_ptr<QTimer>(new QTimer(), LaterDeleter{}); }

// The state of one run, shared by its steps.
struct RegionTestRun : std::enable_shared_from_this<RegionTestRun> {
    QPointer<NodeController> controller;
    QString tier;
    QString region;
    QList<NodePtr> nodes;
    bool silent = false;
    std::shared_ptr<QTimer> pickTimer;
    // Set while one pick is selecting a node; later ticks wait for it to clear, so that selections
    // do not overlap.
    bool picking = false;
    // Results still waiting out their delay; while it is above zero the run neither fails nor
    // counts down.
    int pending = 0;
    bool probesDone = false;
    QList<NodePtr> good;
    QList<NodePtr> fallback;
    bool tunnelWasOn = false;
    int countdown = 6;
    RegionTestTiming timing; // copied at the start: the holder may go first

    // Dereferences the controller, so callers check it first, and again after a suspension.
    NodeControllerEnvironment &env() { return controller->environment(); }
    bool timerActive() const { return pickTimer && pickTimer->isActive(); }
    void cancelTimer() {
        if (pickTimer) pickTimer->stop();
    }

    // A delay of zero or less makes the node a first choice at once. A positive one makes it a
    // fallback only after that delay has been waited out, so slower nodes join later: with a
    // delayScale of 0.5, a delay of 300 waits 150 ms. pending stays raised through the settle time
    // too, so that a pick can use the node before the run may fail.
    QCoro::Task<> recordProbeResult(NodePtr node, qint64 delay) {
        auto self = shared_from_this();
        if (delay <= 0) {
            good.append(node);
            co_return;
        }
        ++pending;
        co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(double(delay) * timing.delayScale)));
        fallback.append(node);
        co_await QCoro::sleepFor(timing.fallbackSettle);
        --pending;
    }

    QCoro::Task<> pickTestedNode() {
        // Keeps the run alive while this coroutine is suspended, even if runRegionTest() has
        // returned.
        auto self = shared_from_this();
        while (picking) co_await QCoro::sleepFor(timing.pickWait);
        if (!controller) co_return;
        // A silent run gives way to a visible test or to a selection made meanwhile.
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
                // Success stops the timer in finishRegionTest(), so picks still waiting find
                // nothing to do. After a refusal the node stays in its list and a later tick can
                // draw it again.
                if (co_await controller->selectNode(tier, region, chosen)) co_await finishRegionTest();
                else picking = false;
            }
        }
        // Nothing more can arrive: the probes have ended and no delay is running. A selection
        // refused at this point also ends the run.
        if (timerActive() && probesDone && pending < 1) failRegionTest();
    }

    // With nothing pending, the count goes from 6 to -1, so seven waits of countdownStep pass
    // before this returns false. Pending results hold the count, and a stopped timer ends it at
    // the next call.
    QCoro::Task<bool> testCountdownStep() {
        if (timerActive() && countdown >= 0) {
            if (pending < 1) --countdown;
            co_await QCoro::sleepFor(timing.countdownStep);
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
        // Only a tunnel that was up before the test and is down now gets started. The status is
        // refreshed first, with "name|type" of the selected node or an empty text when there is no
        // node or type.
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
        controller->tasks().start(controller->clearNodeSelection());
        picking = false;
        controller->setRegionTestRunning(false);
        if (!silent && env().ui->mounted()) {
            env().ui->closeTestDialog();
            env().ui->showNoServer();
        }
        emit controller->changed();
    }
};

// A late result of a run that has ended is still recorded in that run only.
QCoro::Task<> recordDetached(std::weak_ptr<RegionTestRun> weak, NodePtr node, qint64 delay) {
    if (auto run = weak.lock()) {
        try {
            co_await run->recordProbeResult(node, delay);
        } catch (...) {
            // Only this one measurement is lost; the run goes on with the others.
            logMessage(QStringLiteral("Region test result not recorded: ") + ErrorReporter::describe(std::current_exception()));
        }
    }
}

QCoro::Task<> probeForTest(QPointer<NodeController> controller, std::shared_ptr<RegionTestRun> run, NodePtr node,
                           std::shared_ptr<int> remaining, std::shared_ptr<QTimer> barrier) {
    try {
        std::weak_ptr<RegionTestRun> weak = run;
        run.reset(); // a run that has ended must not be kept alive by its probes
        // Built outside the co_await: g++ 12 can destroy temporaries of an
        // awaited expression twice.
        ProbeResultHandler onResult = [weak](NodePtr n, qint64 delay) { return recordDetached(weak, n, delay); };
        if (controller) {
            QCoro::Task<bool> probe = controller->probeNode(node, onResult);
            co_await std::move(probe);
        }
    } catch (...) {
        // A failed probe counts as a node that did not answer.
        logMessage(QStringLiteral("Region test probe failed: ") + ErrorReporter::describe(std::current_exception()));
    }
    // Counted down after a failure as well, or the barrier would stay armed. The last probe
    // restarts it with 0, which wakes runRegionTest().
    if (--*remaining == 0) barrier->start(0);
}

// Who may test the regions of a tier; the prefix of the dialog that says no.
std::optional<std::pair<QString, QVariantMap>> refusal(const QString &tier, const std::optional<NodeAccount> &account) {
    // The free tiers are open to everyone. Others need an account with a user type, an empty type
    // counting as "free": a "regular" user passes for tier "regular" but gets the second refusal
    // for "vip".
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
            // The coroutine takes its data as parameters, which are copied into its frame;
            // captures would die with the lambda at the end of this statement.
            controller->tasks().start([](std::shared_ptr<RegionTestUi> ui, QString prefix, QString userType,
                                         QVariantMap query) -> QCoro::Task<> {
                VESK_AWAIT_AS(const bool pressed, ui->showNotAllowed(prefix, userType));
                if (pressed) ui->openStore(query);
            }(ui, refused->first, userType, refused->second));
        }
        co_return;
    }

    if (silent) {
        controller->setSilentRegionTestRunning(true);
    } else {
        controller->setRegionTestRunning(true);
        // A silent run still under way sees the visible test at its next pick and stops itself.
        controller->setSilentRegionTestRunning(false);
    }
    emit controller->changed();

    auto run = std::make_shared<RegionTestRun>();
    run->controller = controller;
    run->tier = tier;
    run->region = region;
    run->nodes = nodes;
    run->silent = silent;
    run->timing = env.timing;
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

    // Read before the stop, since finishRegionTest() uses it to decide whether to start the tunnel
    // again.
    run->tunnelWasOn = env.tunnelUp();
    if (run->tunnelWasOn) co_await env.stopTunnel();
    if (!controller || *cancelled) co_return;

    // All probes at once; each one's errors stay with it. The probes are not
    // held as tasks here: each reports its end to a barrier timer that stays
    // armed until the last one is done.
    auto remaining = std::make_shared<int>(int(nodes.size()));
    auto barrier = makeTimer();
    barrier->setSingleShot(true);
    barrier->start(std::chrono::hours(24));
    for (const NodePtr &node : nodes) controller->tasks().start(probeForTest(controller, run, node, remaining, barrier));
    run->pickTimer = makeTimer();
    run->pickTimer->setInterval(env.timing.pickInterval);
    // A strong pointer in the slot would form a cycle: the run owns the timer, whose connection
    // would own the run.
    std::weak_ptr<RegionTestRun> weak = run;
    QObject::connect(run->pickTimer.get(), &QTimer::timeout, [weak] {
        if (auto r = weak.lock(); r && r->controller) r->controller->tasks().start(r->pickTestedNode());
    });
    run->pickTimer->start();

    // Picks already go on during this wait, so the run may be over when it ends. With no nodes
    // there is nothing to wait for, and a pick then fails the run.
    if (*remaining > 0) co_await barrier.get();
    run->probesDone = true;

    run->countdown = 6;
    // This frame keeps the run, and with it the pick timer, alive between ticks while late results
    // can still be picked.
    while (co_await run->testCountdownStep()) {
    }
}

} // namespace vesk

#include "app/shell/headlessrefresh.h"

#include "app/backend/tlswarmup.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/logsink.h"
#include "app/foundation/ownedpause.h"
#include "app/shell/compositionroot.h"
#include "app/shell/startup.h"
#include "app/shell/startuptrust.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <exception>

namespace vesk {

namespace {
// How long the work a run started without awaiting it (the configuration it
// keeps in the secure store, for one) may take to end before the process does.
constexpr auto kSettleBound = std::chrono::seconds(10);
constexpr auto kSettleStep = std::chrono::milliseconds(50);

QCoro::Task<> runHeadlessRefresh(QCoreApplication &application, CompositionRoot &root) {
    int code = 0;
    try {
        VESK_AWAIT(setUpServices(root));
        VESK_AWAIT(initIdentity(root));
        // The hosts the window reaches, this run reaches too.
        installStartupTrust(root.settings, root.api);
        VESK_AWAIT_AS(const BackgroundRunOutcome outcome,
                      root.background.backgroundFetchHeadlessTask(BackgroundTask{QStringLiteral("timer"), false}));
        if (outcome == BackgroundRunOutcome::NoHostAnswered) {
            // A run that kept the configuration it had is a failed one to
            // whoever scheduled it: said where the user service keeps it.
            std::fprintf(stderr, "Background refresh failed: no host answered the configuration request\n");
            code = 2;
        }
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Background refresh failed: ") + QString::fromUtf8(e.what()));
        code = 1;
    }
    // This run is one of the tasks counted.
    for (auto waited = std::chrono::milliseconds(0); TaskScope::running() > 1 && waited < kSettleBound; waited += kSettleStep) {
        VESK_AWAIT(pauseFor(root, kSettleStep));
    }
    // Queued: a run that ended before the event loop started still ends it.
    QMetaObject::invokeMethod(&application, [&application, code] { application.exit(code); }, Qt::QueuedConnection);
}
} // namespace

std::unique_ptr<Application> backgroundMain(QCoreApplication &application, LinkSource &links, MethodChannel &vpnChannel) {
    // The root is given no running application: the run is never in the
    // foreground. The TLS library loads on a worker meanwhile, as the
    // window's does.
    warmUpTlsInBackground();
    auto app = std::make_unique<Application>(buildCompositionRoot(nullptr, links, vpnChannel));
    CompositionRoot &root = app->root();
    // Started at once, as the window's start-up is: the secure store opens
    // before the account holder reads the stored user on the loop's first turn.
    root.tasks().start(runHeadlessRefresh(application, root));
    return app;
}

} // namespace vesk

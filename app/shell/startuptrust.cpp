#include "app/shell/startuptrust.h"

#include "app/backend/apiclient.h"
#include "app/backend/trustinstall.h"
#include "app/foundation/logsink.h"

#include <QFutureWatcher>

namespace vesk {

void installStartupTrust(const DeploymentSettings &settings, ApiClient &api) {
    QFuture<TrustRoad> installing = installTrustInBackground(extraRootCertificates(settings), TrustStoreLayout::system());
    // Watched from the client: a process that ends before the worker does
    // takes the watcher with it, and nothing is called on what is gone.
    auto *watcher = new QFutureWatcher<TrustRoad>(&api);
    QObject::connect(watcher, &QFutureWatcher<TrustRoad>::finished, watcher, [watcher] {
        watcher->deleteLater();
        logMessage(watcher->result() == TrustRoad::StoreHoldsTheAddedRoots
                       ? QStringLiteral("Root certificates found in the system's store")
                       : QStringLiteral("Root certificates set beside the system's store"));
    });
    watcher->setFuture(installing);
    api.retryRefusedHandshakesAfter(installing.then([](TrustRoad) {}));
}

} // namespace vesk

#include "app/shell/startuptrust.h"

#include "app/backend/apiclient.h"
#include "app/backend/trustinstall.h"
#include "app/foundation/logsink.h"

namespace vesk {

void installStartupTrust(const DeploymentSettings &settings, ApiClient &api) {
    QFuture<void> installed = installTrustInBackground(extraRootCertificates(settings), TrustStoreLayout::system())
                                  .then(&api, [](TrustRoad road) {
                                      logMessage(road == TrustRoad::StoreHoldsTheAddedRoots
                                                     ? QStringLiteral("Root certificates found in the system's store")
                                                     : QStringLiteral("Root certificates set beside the system's store"));
                                  });
    api.retryRefusedHandshakesAfter(installed);
}

} // namespace vesk

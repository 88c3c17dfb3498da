#include "app/shell/startuptrust.h"

#include "app/backend/apiclient.h"
#include "app/foundation/awaitnamed.h"

#include <QCoro/QCoroFuture>

namespace vesk {

QCoro::Task<> installStartupTrust(const DeploymentSettings &settings, SystemRoots systemRoots) {
    if (!systemRoots.isValid()) systemRoots = readSystemRootsInBackground();
    VESK_AWAIT_AS(const QList<QSslCertificate> roots, systemRoots);
    installExtraRootCertificate(settings, roots);
}

} // namespace vesk

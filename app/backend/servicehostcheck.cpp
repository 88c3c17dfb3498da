/*
 * Decides whether an address belongs to the service by comparing lower-case host names, first with
 * the hosts discovery knows, then with two configured domains. Both sources are read anew on each
 * call, so a changed configuration counts at once.
 */
#include "app/backend/servicehostcheck.h"

#include "app/backend/hoststate.h"
#include "app/foundation/configvalues.h"

namespace vesk {

namespace {
// The host name of a configured address, which may come without a scheme.
QString hostOf(const QString &address) {
    const QString text = address.trimmed();
    if (text.isEmpty()) return {};
    // Without a scheme QUrl would take "example.com" for a path and report no host.
    const QUrl url = text.contains(QLatin1String("://")) ? QUrl(text) : QUrl(QStringLiteral("https://") + text);
    return url.host().toLower();
}
} // namespace

bool ServiceHostCheck::isServiceAddress(const QUrl &url) const {
    if (!url.isValid()) return false;
    const QString host = url.host().toLower();
    if (host.isEmpty()) return false;
    for (const QString &known : m_hosts.knownHosts())
        if (hostOf(known) == host) return true;
    for (const char *key : {"official_web_domain", "backup_domain"}) {
        const QString domain = hostOf(m_config.value(QLatin1String(key)).value_or(QString()));
        if (!domain.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain))) return true;
    }
    return false;
}

} // namespace vesk

#include "app/connection/nodeprobe.h"

#include "app/connection/probeconnection.h"
#include "app/foundation/deploymentsettings.h"
#include "app/foundation/errorreporter.h"
#include "app/foundation/logsink.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSslCertificate>
#include <QStringDecoder>

#include <cmath>

namespace vesk {

QSslConfiguration nodeProbeSslConfiguration(const DeploymentSettings &settings) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QString file = settings.development(QStringLiteral("node_ca_file"));
    if (file.isEmpty()) return config;
    // A relative path is read beside the settings file.
    const QString path = QDir::isAbsolutePath(file) ? file : QFileInfo(settings.path()).dir().filePath(file);
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(path, QSsl::Pem);
    if (extra.isEmpty()) {
        logMessage(QStringLiteral("Node root certificate not readable"));
        return config;
    }
    // An empty list means the system roots load on demand; an explicit list
    // turns that off, so it starts from them.
    QList<QSslCertificate> system = config.caCertificates();
    if (system.isEmpty()) system = QSslConfiguration::systemCaCertificates();
    // The system's list holds every root twice (the bundle file and the files
    // beside it): each root once, so the trust's store is built from each once.
    QList<QSslCertificate> roots;
    QSet<QSslCertificate> seen;
    for (const QSslCertificate &root : system + extra) // added to the system roots, never in place of them
        if (!seen.contains(root)) {
            seen.insert(root);
            roots << root;
        }
    config.setCaCertificates(roots);
    return config;
}

namespace {

struct Attempt {
    enum Kind { Answered, Down, Failed } kind = Failed;
    qint64 delay = 0;
    bool ip6 = false;
    QString error;
    bool addressUnavailable = false;
    bool cancelled = false;
};

QCoro::Task<Attempt> attempt(ProbeEnvironment env, std::shared_ptr<ServerNode> node, qint64 stamp, bool useStatusAddress) {
    const QString host = node->host.value_or(QString());
    // Checked before it goes into the request line or the TLS server name.
    if (!isProbeHostName(host)) co_return Attempt{Attempt::Failed, 0, false, QStringLiteral("Invalid host name")};
    const QString ip = node->ip.value_or(QString());
    const QString statusIp = node->statusIp.value_or(QString()).isEmpty() ? ip : *node->statusIp;
    const bool up = env.tunnelUp && env.tunnelUp();
    const QString address = (up && useStatusAddress) ? statusIp : ip;
    bool ok = false;
    const uint port = node->port.value_or(QString()).toUInt(&ok, 10);
    if (!ok || port == 0 || port > 65535) co_return Attempt{Attempt::Failed, 0, false, QStringLiteral("Invalid port")};
    if (address.isEmpty()) co_return Attempt{Attempt::Failed, 0, false, QStringLiteral("No address")};

    ProbeConnection connection(env.threads);
    ProbeStage stage = co_await connection.connectTo(address, quint16(port), env.limits.connect);
    if (!stage.ok) co_return Attempt{Attempt::Failed, 0, false, stage.error, stage.addressUnavailable};
    if (node->probeStamp != stamp) co_return Attempt{Attempt::Failed, 0, false, kProbeCancelled, false, true};
    stage = co_await connection.handshake(env.ssl, host, env.limits.handshake);
    if (!stage.ok) co_return Attempt{Attempt::Failed, 0, false, stage.error};
    if (node->probeStamp != stamp) co_return Attempt{Attempt::Failed, 0, false, kProbeCancelled, false, true};
    stage = co_await connection.exchange(probeRequest(host), env.limits.reply, env.limits.maxReplyBytes);
    connection.close();
    if (!stage.ok) co_return Attempt{Attempt::Failed, 0, false, stage.error};
    const ProbeReply reply = parseProbeReply(connection.reply(), host);
    if (const auto *failure = std::get_if<ProbeFailure>(&reply)) co_return Attempt{Attempt::Failed, 0, false, failure->error};
    if (const auto *answer = std::get_if<ProbeAnswer>(&reply)) co_return Attempt{Attempt::Answered, answer->delay, answer->ip6, {}};
    co_return Attempt{Attempt::Down, 0, false, {}};
}

} // namespace

QCoro::Task<bool> probeNode(ProbeEnvironment env, std::shared_ptr<ServerNode> node, ProbeResultHandler onResult,
                            ProbeFailureHandler onFailure, bool useStatusAddress) {
    if (!node) co_return false;
    const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    node->probeStamp = stamp;
    Attempt result;
    try {
        result = co_await attempt(env, node, stamp, useStatusAddress);
    } catch (const std::exception &e) {
        result = Attempt{Attempt::Failed, 0, false, QString::fromUtf8(e.what())};
    }
    if (result.kind == Attempt::Answered) {
        node->ipv6Enabled = result.ip6;
        if (onResult) {
            if (env.tasks) env.tasks->start(onResult(node, result.delay));
            else onResult(node, result.delay); // runs on its own
        }
        co_return true;
    }
    if (result.kind == Attempt::Down) {
        if (onFailure) onFailure(kServerDown);
        co_return false;
    }
    // A cancelled probe gave way to a newer one; trying it again would cancel that one.
    if (useStatusAddress && !result.cancelled) {
        if (result.addressUnavailable && env.sendServerEndpoint) {
            try {
                co_await env.sendServerEndpoint(node);
            } catch (...) {
                // The retry on the public address goes ahead regardless.
                logMessage(QStringLiteral("Server endpoint not sent: ") + ErrorReporter::describe(std::current_exception()));
            }
        }
        const bool up = env.tunnelUp && env.tunnelUp();
        const QString ip = node->ip.value_or(QString());
        const QString statusIp = node->statusIp.value_or(QString()).isEmpty() ? ip : *node->statusIp;
        if (result.addressUnavailable || (up && statusIp != ip))
            co_return co_await probeNode(std::move(env), std::move(node), std::move(onResult), std::move(onFailure), false);
    }
    if (onFailure) onFailure(result.error);
    co_return false;
}

} // namespace vesk

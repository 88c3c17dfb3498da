#pragma once
#include "app/connection/probereply.h"
#include "app/connection/probetrust.h"
#include "app/foundation/taskscope.h"
#include "app/tunnel/servernode.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class ProbeThreads;

// Bounds of one probe. A node that accepts a connection and then stays
// silent must not keep a region test open for ever.
struct ProbeLimits {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds handshake{5000};
    std::chrono::milliseconds reply{5000};
    qint64 maxReplyBytes = 64 * 1024;
};

// What a probe needs of the rest of the application.
struct ProbeEnvironment {
    std::function<bool()> tunnelUp;
    std::function<QCoro::Task<>(std::shared_ptr<ServerNode>)> sendServerEndpoint;
    // Where the result handler runs: the prober's own unawaited work.
    TaskScope *tasks = nullptr;
    ProbeTrust ssl; // trust for the node's certificate, built once and shared
    ProbeLimits limits;
    // Where the connections run; none: on the caller's thread.
    std::shared_ptr<ProbeThreads> threads;
};

class DeploymentSettings;

// The roots a probe trusts: the process's default roots plus the extra root
// of the development settings ("node_ca_file"), when there is one. Built into
// a ProbeTrust once, not per probe.
QSslConfiguration nodeProbeSslConfiguration(const DeploymentSettings &settings);

using ProbeResultHandler = std::function<QCoro::Task<>(std::shared_ptr<ServerNode>, qint64 delay)>;
using ProbeFailureHandler = std::function<void(const QString &error)>;

inline const QString kProbeCancelled = QStringLiteral("Speed test cancelled");
inline const QString kServerDown = QStringLiteral("server down");

// Probes one node over TLS. True when it answered correctly; onResult has
// then been started with the node and its delay. False otherwise; onFailure
// (when given) has then been called with "server down" or the failure.
QCoro::Task<bool> probeNode(ProbeEnvironment env, std::shared_ptr<ServerNode> node, ProbeResultHandler onResult,
                            ProbeFailureHandler onFailure = {}, bool useStatusAddress = true);

} // namespace vesk

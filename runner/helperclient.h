#pragma once
#include "runner/helperconnection.h"
#include "runner/helperinstaller.h"
#include "runner/helpertimings.h"
#include "runner/qorxpc.h"
#include "runner/xpcerror.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

// The helper operations, by name on the wire.
namespace helper_op {
inline const QString exitHelper = QStringLiteral("exitHelper");
inline const QString getVersion = QStringLiteral("getVersion");
inline const QString access = QStringLiteral("access");
inline const QString tunnelInit = QStringLiteral("tunnelInit");
inline const QString getTunnelVersion = QStringLiteral("getTunnelVersion");
inline const QString getStatus = QStringLiteral("getStatus");
inline const QString iosOn = QStringLiteral("iosOn");
inline const QString iosOff = QStringLiteral("iosOff");
inline const QString setHive = QStringLiteral("setHive");
inline const QString setToken = QStringLiteral("setToken");
inline const QString setForce = QStringLiteral("setForce");
inline const QString setRule = QStringLiteral("setRule");
} // namespace helper_op

// Everything the bridge needs to find, trust and install the helper.
struct HelperEnvironment {
    QString socketPath;
    // The user the helper must run as; the development settings may also accept our own.
    uint helperUid = 0;
    bool allowUserPeer = false;
    std::shared_ptr<HelperInstaller> installer;
    QORXPC xpc;
    QString dylib;
    HelperTimings timings;
    // Diagnostic lines; standard output unless a test catches them.
    std::function<void(const QString &)> print;

    // The product's environment: deployment settings, pkexec, build info.
    static HelperEnvironment fromDeployment();
};

// Writes one line to standard output.
void printLine(const QString &line);

// Installs, connects to and checks the version of the privileged helper.
class HelperClient : public QObject {
    Q_OBJECT
public:
    using Connected = std::function<void(HelperConnection *proxy, std::optional<XPCError> error)>;

    explicit HelperClient(HelperEnvironment env, QObject *parent = nullptr);
    const HelperEnvironment &environment() const { return m_env; }

    // Runs when an established connection loses its helper.
    void setInterruptionHandler(std::function<void(HelperConnection *)> handler) { m_onInterrupted = std::move(handler); }
    // Runs when a connection can no longer reach its helper.
    void setInvalidationHandler(std::function<void(HelperConnection *)> handler) { m_onInvalidated = std::move(handler); }

    // Installs the helper when its file is missing, then connects. The proxy
    // is a child of the client's parent's choosing: the caller owns it.
    void connectHelper(Connected done);
    // One installation at a time: a request while one runs waits for it and
    // gets its outcome, so the administrator is asked once.
    void installHelper(HelperInstaller::Done done);
    HelperConnection *openHelperConnection();
    // done: true = a newer helper was installed, false = current, none = no result.
    // A reply after the time-out still acts and calls done again.
    void checkHelperVersion(HelperConnection *proxy, std::function<void(std::optional<bool>)> done);

private:
    void finishInstall(const std::optional<XPCError> &outcome);

    HelperEnvironment m_env;
    std::vector<HelperInstaller::Done> m_installWaiters; // not empty while an installation runs
    std::function<void(HelperConnection *)> m_onInterrupted;
    std::function<void(HelperConnection *)> m_onInvalidated;
};

} // namespace vesk

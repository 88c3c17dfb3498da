/*
 * Gets a working connection to the privileged helper, installing the helper first when its file is
 * absent. connectHelper() leads through installHelper() if needed to openHelperConnection() and
 * establish(); checkHelperVersion() then uses the open connection and may start an installation
 * too. Both share one list of waiters, so overlapping requests run a single installation. Results
 * arrive through callbacks, and guarded pointers cover a client destroyed in the meantime.
 */
#include "runner/helperclient.h"

#include "platform/corelibrarypath.h"
#include "runner/helpersettings.h"
#include "runner/pkexechelperinstaller.h"

#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace vesk {

void printLine(const QString &line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Shows the line at once even when standard output is a pipe and therefore block-buffered.
    std::fflush(stdout);
}

HelperEnvironment HelperEnvironment::fromDeployment() {
    const HelperSettings settings = HelperSettings::load();
    HelperEnvironment env;
    env.socketPath = settings.socketPath;
    env.allowUserPeer = settings.allowUserPeer;
    env.installer = std::make_shared<PkexecHelperInstaller>(settings.helperPath, settings.installerPath);
    env.xpc = QORXPC::fromBuild();
    env.dylib = coreLibraryPath();
    env.print = printLine;
    return env;
}

HelperClient::HelperClient(HelperEnvironment env, QObject *parent) : QObject(parent), m_env(std::move(env)) {
    if (!m_env.print) m_env.print = printLine;
}

void HelperClient::installHelper(HelperInstaller::Done done) {
    m_installWaiters.push_back(std::move(done));
    // The list doubles as the running flag: the first entry starts the installation, later ones
    // only wait.
    if (m_installWaiters.size() > 1) return; // joins the installation that runs
    if (!m_env.installer) {
        // Deferred to the event loop, so done is not called before installHelper returns.
        QTimer::singleShot(0, this, [this] { finishInstall(XPCError::helperInstallation(installer_text::noAuthorization())); });
        return;
    }
    // The installer is shared and may outlive this client; its answer is then dropped.
    QPointer<HelperClient> self(this);
    m_env.installer->install([self](std::optional<XPCError> outcome) {
        if (self) self->finishInstall(outcome);
    });
}

void HelperClient::finishInstall(const std::optional<XPCError> &outcome) {
    // Taken first: a waiter may start the next installation.
    const std::vector<HelperInstaller::Done> waiters = std::exchange(m_installWaiters, {});
    for (const HelperInstaller::Done &done : waiters) done(outcome);
}

HelperConnection *HelperClient::openHelperConnection() {
    auto *connection = new HelperConnection(m_env.socketPath, m_env.helperUid, m_env.allowUserPeer, m_env.timings);
    QPointer<HelperConnection> weak(connection);
    // The handler members are read when the signal fires, so a handler set after the connection
    // was opened still applies.
    connect(connection, &HelperConnection::invalidated, this, [this, weak] {
        const bool present = m_env.installer && m_env.installer->helperPresent();
        m_env.print(present ? QStringLiteral("Unable to connect to Helper although it is installed")
                            : QStringLiteral("Helper is not installed"));
        if (m_onInvalidated) m_onInvalidated(weak);
    });
    connect(connection, &HelperConnection::interrupted, this, [this, weak] {
        if (m_onInterrupted) m_onInterrupted(weak);
    });
    return connection;
}

void HelperClient::connectHelper(Connected done) {
    QPointer<HelperClient> self(this);
    auto open = [self, done] {
        if (!self) return;
        HelperConnection *connection = self->openHelperConnection();
        connection->setParent(self);
        connection->establish([connection, done](std::optional<QString> error) {
            if (error) {
                // Deleted later, because this callback runs inside the connection's own code.
                connection->deleteLater();
                done(nullptr, XPCError::helperConnection(*error));
            } else {
                done(connection, std::nullopt);
            }
        });
    };
    if (m_env.installer && m_env.installer->helperPresent()) {
        open();
        return;
    }
    installHelper([open, done](std::optional<XPCError> error) {
        if (error) done(nullptr, error);
        else open();
    });
}

void HelperClient::checkHelperVersion(HelperConnection *proxy, std::function<void(std::optional<bool>)> done) {
    if (!proxy) {
        m_env.print(QStringLiteral("Helper not initialized"));
        done(std::nullopt);
        return;
    }
    // Shared by the reply and the timer, whichever comes last, since both outlive this call.
    auto answered = std::make_shared<bool>(false);
    QPointer<HelperClient> self(this);
    // onHelperVersionReply
    proxy->send(helper_op::getVersion, {}, [self, answered, done](const QJsonArray &reply) {
        *answered = true;
        if (!self) return;
        // A reply with fewer than two elements reads as an empty build text.
        const QString build = reply.at(1).toString();
        // Only a helper build that orders before the application's own is replaced; an equal or
        // later one counts as current.
        if (compareVersionStrings(build, self->m_env.xpc.bld) != VersionOrder::Ascending) {
            done(false);
            return;
        }
        self->installHelper([self, done](std::optional<XPCError> error) {
            if (!error) {
                done(true);
                return;
            }
            if (self) self->m_env.print(error->errorDescription());
            done(std::nullopt);
        });
    });
    // onVersionCheckTimeout
    QTimer::singleShot(m_env.timings.versionTimeout, this, [answered, done] {
        // The flag is set when the reply arrives, not when an installation ends, so a slow
        // administrator prompt does not count as a time-out. An error answer or a lost reply
        // leaves the flag unset, and this timer then reports no result.
        if (!*answered) done(std::nullopt);
    });
}

} // namespace vesk

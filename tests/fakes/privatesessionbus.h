/*
 * Starts a dbus-daemon as a child process with its own configuration and socket in a temporary
 * directory, and hands out connections to it. The constructor reads the address the daemon prints;
 * if that yields nothing, the address stays empty, so a test should ask running() before it
 * connects. The destructor closes the connections first and then stops the daemon.
 */
#pragma once
#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace vesk::test {

// A D-Bus daemon of the test's own, so that no test reaches the user's
// session bus. It activates no services: only what a test registers answers.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() || !m_dir.isValid()) return;
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) return;
        // With unix:dir the daemon picks the socket's name inside the temporary directory itself,
        // so the full address is known only from what it prints.
        f.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>\n"
                               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                    .arg(m_dir.path())
                    .toUtf8());
        f.close();
        // Without forking, the daemon stays the direct child of m_daemon, which lets the
        // destructor stop it.
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                       QStringLiteral("--print-address")});
        // The address may arrive in pieces, so reading goes on to the line break. Each wait lasts
        // at most 10 seconds, and a daemon that fails to start ends the loop with nothing read.
        QByteArray out;
        while (!out.contains('\n') && m_daemon.waitForReadyRead(10000)) out += m_daemon.readAllStandardOutput();
        m_address = QString::fromUtf8(out).trimmed();
    }
    ~PrivateSessionBus() {
        // Qt holds named connections for the whole process, so they have to be dropped by name.
        for (const QString &name : std::as_const(m_names)) QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000)) m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool running() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }

    // A new connection of this process to the bus, closed with the bus.
    QDBusConnection connect() {
        // Qt finds connections by name, so the name must be unique in the process: the object's
        // address separates two buses, and the count separates connections of one bus (0, then 1).
        const QString name = QStringLiteral("vesk-test-bus-%1-%2").arg(quintptr(this)).arg(m_names.size());
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

} // namespace vesk::test

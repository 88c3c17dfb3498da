/*
 * Runs a program as a child process in a temporary home and drives it through a local socket, one
 * JSON object per line. The calls build on each other: start(), then connect(), then request(),
 * which call(), pollUntil() and the quit sequence go through. They block the calling thread while
 * they wait, and the child's output is gathered when output() is called.
 */
#include "support/e2eclient.h"

#include "support/userquit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <stdexcept>

namespace vesk::test {

E2eClient::E2eClient() : m_process(std::make_unique<QProcess>()) {
    m_process->setProcessChannelMode(QProcess::MergedChannels);
}

E2eClient::~E2eClient() {
    // Quitting comes before the socket is dropped, because the quit sequence may send requests
    // over it.
    quit();
    if (m_socket) m_socket->abort();
}

void E2eClient::quit() {
    if (!m_started) return;
    // Cleared before the attempt, so that the destructor does not quit a second time after an
    // explicit quit(), however that one ended.
    m_started = false;
    quitAsUser(*m_process, [this](const QString &cmd, const QJsonObject &fields, std::chrono::milliseconds bound) {
        return request(cmd, fields, bound);
    }, [this] { return output(); });
}

QString E2eClient::vesk() { return qEnvironmentVariable("VESK_BIN_DIR") + QStringLiteral("/vesk"); }

QString E2eClient::socketPath() const { return m_dir.filePath(QStringLiteral("run/automation.sock")); }
QString E2eClient::instanceSocketPath() const { return m_dir.filePath(QStringLiteral("run/instance.sock")); }

bool E2eClient::start(const QString &program, const QStringList &args, const QProcessEnvironment &extra) {
    if (!m_dir.isValid()) return false;
    for (const char *sub : {"config", "data", "run"}) QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
    // The XDG rules want the runtime folder to be accessible to its owner alone.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    // Offscreen and software rendering let the client run without a display or a GPU.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("VESK_AUTOMATION_SOCKET"), socketPath());
    env.insert(QStringLiteral("VESK_INSTANCE_SOCKET"), instanceSocketPath());
    // Never the user's own session bus: one nobody listens on.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("run/no-session-bus")));
    // Inserted last, so the caller's values win over all the defaults above.
    for (const QString &key : extra.keys()) env.insert(key, extra.value(key));
    m_process->setProcessEnvironment(env);
    // Set before the launch, so that quit() also deals with a process whose start was not
    // confirmed in time.
    m_started = true;
    m_process->start(program, args);
    return m_process->waitForStarted(10000);
}

bool E2eClient::connect(std::chrono::milliseconds bound) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < bound.count()) {
        // A child that has already exited ends the wait at once instead of using up the bound.
        if (m_process->state() == QProcess::NotRunning) return false;
        // The child creates its socket some time after its launch, so early attempts may fail;
        // each one starts with a new socket object.
        m_socket = std::make_unique<QLocalSocket>();
        m_socket->connectToServer(socketPath());
        if (m_socket->waitForConnected(500)) return true;
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
    m_socket.reset();
    return false;
}

std::optional<QJsonObject> E2eClient::request(const QString &cmd, QJsonObject fields, std::chrono::milliseconds bound) {
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState) return std::nullopt;
    // Ids start at 1. A line without an id reads as 0 and so never matches, and a late answer to a
    // request that timed out carries a lower id and is dropped.
    const int id = ++m_nextId;
    fields.insert(QStringLiteral("id"), id);
    // Written after the caller's fields, so id and cmd replace entries of the same name.
    fields.insert(QStringLiteral("cmd"), cmd);
    m_socket->write(QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n');
    m_socket->flush();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < bound.count()) {
        int newline;
        // Only complete lines are taken. A partial one stays in m_buffer, which outlives the call,
        // until the rest arrives.
        while ((newline = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(newline);
            m_buffer.remove(0, newline + 1);
            const QJsonObject answer = QJsonDocument::fromJson(line).object();
            if (answer.value(QStringLiteral("id")).toInt() == id) return answer;
        }
        // Checked after the buffer is drained, so an answer read just before the peer closed is
        // still returned.
        if (m_socket->state() != QLocalSocket::ConnectedState) return std::nullopt;
        if (m_socket->waitForReadyRead(100)) m_buffer += m_socket->readAll();
    }
    return std::nullopt;
}

QJsonValue E2eClient::call(const QString &cmd, QJsonObject fields, std::chrono::milliseconds bound) {
    const auto answer = request(cmd, std::move(fields), bound);
    if (!answer) throw std::runtime_error(("no answer to " + cmd).toStdString());
    if (!answer->value(QStringLiteral("ok")).toBool())
        throw std::runtime_error((cmd + ": " + answer->value(QStringLiteral("error")).toString()).toStdString());
    return answer->value(QStringLiteral("value"));
}

bool E2eClient::pollUntil(const QString &cmd, const std::function<bool(const QJsonValue &)> &predicate,
                          std::chrono::milliseconds bound, QJsonObject fields) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < bound.count()) {
        const auto answer = request(cmd, fields, bound);
        // A missing answer or one that is not ok counts as "not yet", so polling goes on through
        // errors until the bound.
        if (answer && answer->value(QStringLiteral("ok")).toBool() && predicate(answer->value(QStringLiteral("value"))))
            return true;
        QThread::msleep(50);
    }
    return false;
}

std::optional<int> E2eClient::waitForExit(std::chrono::milliseconds bound) {
    // waitForFinished() returns false for a process that has already ended, hence the look at the
    // state first.
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(int(bound.count()))) return std::nullopt;
    // A crash also gives none, so an empty result does not by itself mean a timeout.
    if (m_process->exitStatus() != QProcess::NormalExit) return std::nullopt;
    return m_process->exitCode();
}

QByteArray E2eClient::output() {
    // The pipe is only read when asked, since the client does not run an event loop.
    do {
        // Reading goes on while more output arrives within 20 ms of the last, so a pause of that
        // length ends the loop.
        m_output += m_process->readAll();
    } while (m_process->state() == QProcess::Running && m_process->waitForReadyRead(20));
    // Picks up what was written between the last read and the end of the process.
    m_output += m_process->readAll();
    return m_output;
}

} // namespace vesk::test

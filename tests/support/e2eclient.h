#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk::test {

// Starts the real `vesk` (or any program speaking the automation protocol)
// in a private home folder and talks to it over its automation socket: one
// JSON object per line, {"id", "cmd", ...} out and {"id", "ok", "value" |
// "error"} back.
class E2eClient {
public:
    E2eClient();
    ~E2eClient(); // quits a started process that was not quit yet

    // $VESK_BIN_DIR/vesk.
    static QString vesk();

    // Extra environment on top of the private folders and the socket paths.
    bool start(const QString &program, const QStringList &args = {}, const QProcessEnvironment &extra = {});
    // Connects to the automation socket, retrying until the bound runs out.
    bool connect(std::chrono::milliseconds bound = std::chrono::seconds(20));

    // Sends a command and waits for its answer; none when no answer came in time.
    std::optional<QJsonObject> request(const QString &cmd, QJsonObject fields = {},
                                       std::chrono::milliseconds bound = std::chrono::seconds(10));
    // The "value" of a successful answer; throws with the error otherwise.
    QJsonValue call(const QString &cmd, QJsonObject fields = {}, std::chrono::milliseconds bound = std::chrono::seconds(10));
    // Repeats a command until the predicate holds for its value.
    bool pollUntil(const QString &cmd, const std::function<bool(const QJsonValue &)> &predicate,
                   std::chrono::milliseconds bound = std::chrono::seconds(10), QJsonObject fields = {});

    // Ends the client as its user does (the tray's quit, or the window's close
    // button where there is no tray) and waits for it; the running test fails
    // unless it exits normally with code 0. Once per start; a process that
    // ended before is only checked.
    void quit();
    // The exit code, or none when the process did not end in time.
    std::optional<int> waitForExit(std::chrono::milliseconds bound = std::chrono::seconds(10));

    QString home() const { return m_dir.path(); }
    QString socketPath() const;
    QString instanceSocketPath() const;
    QByteArray output(); // stdout and stderr so far
    QProcess &process() { return *m_process; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QLocalSocket> m_socket;
    QByteArray m_buffer;
    QByteArray m_output;
    int m_nextId = 0;
    bool m_started = false; // started, and not quit since
};

} // namespace vesk::test

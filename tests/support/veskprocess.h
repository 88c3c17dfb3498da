#pragma once
#include "app/foundation/user.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QProcess>
#include <QString>

#include <chrono>
#include <optional>

namespace vesk::test {

// The real client in a private home folder, driven over its automation
// socket. Waiting for an answer keeps this process's event loop running, so
// stand-ins living in the test process (backend, helper, nodes) answer meanwhile.
class VeskProcess {
public:
    explicit VeskProcess(QString home);
    ~VeskProcess(); // quits a launched client that was not quit yet

    // What a previous run left: the preferences file, and one secure value or
    // the stored account, enciphered as the client keeps them.
    bool writePreferences(const QHash<QString, QString> &preferences) const;
    void storeSecure(const QString &key, const QString &plain) const;
    void storeUser(const User &user) const;
    // A signed-in account with a plan that runs for decades.
    static User accountFor(const QString &token, const QString &uid);

    // Starts the client offscreen with the settings file and extra environment,
    // and connects to its automation socket. Its session bus is one nobody
    // listens on unless the environment names another
    // (DBUS_SESSION_BUS_ADDRESS).
    bool launch(const QString &configPath, const QHash<QString, QString> &extraEnv = {});
    // Before launch: the client's log lines go to this file instead of the
    // test's output, for a test that reads them.
    void setLogFile(const QString &path) { m_logFile = path; }
    // The client launch starts; the build's own ($VESK_BIN_DIR/vesk) unless set.
    void setExecutable(const QString &path) { m_executable = path; }
    QJsonObject send(QJsonObject request);
    // The answer when it comes within the bound; none from a client that has
    // stopped answering (its event loop is blocked or it is gone).
    std::optional<QJsonObject> sendWithin(QJsonObject request, std::chrono::milliseconds bound);
    QJsonValue value(const QJsonObject &request) { return send(request).value(QStringLiteral("value")); }
    // Ends the client as its user does (the tray's quit, or the window's close
    // button where there is no tray) and waits for it to end; the running test
    // fails unless it exits normally with code 0 (a crash on the way out among
    // them). Once per launch; a client that ended before is only checked.
    void quit();
    // Set before launch: the client's standard output and error are kept for
    // output() instead of going to the test's own.
    bool captureOutput = false;
    QByteArray output() { return m_output += m_app.readAll(); }

    QProcess &process() { return m_app; }
    QString path(const QString &relative) const { return m_home + QLatin1Char('/') + relative; }

private:
    bool connectSocket();

    QString m_home;
    QString m_executable;
    QProcess m_app;
    QLocalSocket m_socket;
    int m_nextId = 0;
    QString m_logFile;
    QByteArray m_output;
    bool m_launched = false; // launched, and not quit since
};

} // namespace vesk::test

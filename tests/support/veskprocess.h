#pragma once
#include "app/foundation/user.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QProcess>
#include <QString>

namespace vesk::test {

// The real client in a private home folder, driven over its automation
// socket. Waiting for an answer keeps this process's event loop running, so
// stand-ins living in the test process (backend, helper, nodes) answer meanwhile.
class VeskProcess {
public:
    explicit VeskProcess(QString home);
    ~VeskProcess(); // asks a running client to quit, and kills it when it does not

    // What a previous run left: the preferences file, and one secure value or
    // the stored account, enciphered as the client keeps them.
    bool writePreferences(const QHash<QString, QString> &preferences) const;
    void storeSecure(const QString &key, const QString &plain) const;
    void storeUser(const User &user) const;
    // A signed-in account with a plan that runs for decades.
    static User accountFor(const QString &token, const QString &uid);

    // Starts the client offscreen with the settings file and extra environment,
    // and connects to its automation socket.
    bool launch(const QString &configPath, const QHash<QString, QString> &extraEnv = {});
    // The client launch starts; the build's own ($VESK_BIN_DIR/vesk) unless set.
    void setExecutable(const QString &path) { m_executable = path; }
    QJsonObject send(QJsonObject request);
    QJsonValue value(const QJsonObject &request) { return send(request).value(QStringLiteral("value")); }
    // Quits the client and waits for it to end.
    void quit();

    QProcess &process() { return m_app; }
    QString path(const QString &relative) const { return m_home + QLatin1Char('/') + relative; }

private:
    bool connectSocket();

    QString m_home;
    QString m_executable;
    QProcess m_app;
    QLocalSocket m_socket;
    int m_nextId = 0;
};

} // namespace vesk::test

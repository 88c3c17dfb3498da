/*
 * Prepares a home folder, runs the client in it and talks to it over a local socket, one JSON
 * object a line. The write and store methods lay down files under the folders that launch names in
 * the client's environment, so they belong before it. launch also connects the socket, over which
 * sendWithin pairs a request with its answer by number. quit ends the run through quitAsUser,
 * whose requests take the same path.
 */
#include "support/veskprocess.h"

#include "app/foundation/deploymentsettings.h"
#include "app/foundation/securevaluestore.h"
#include "platform/filesecurestorage.h"
#include "support/asynctest.h"
#include "support/userquit.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>

namespace vesk::test {

VeskProcess::VeskProcess(QString home) : m_home(std::move(home)) {}

VeskProcess::~VeskProcess() { quit(); }

bool VeskProcess::writePreferences(const QHash<QString, QString> &preferences) const {
    QDir().mkpath(path(QStringLiteral("config/vesk")));
    QFile f(path(QStringLiteral("config/vesk/vesk.conf")));
    // WriteOnly truncates the file, so a second call replaces the earlier preferences instead of
    // adding to them.
    if (!f.open(QIODevice::WriteOnly)) return false;
    QString text = QStringLiteral("[General]\n");
    for (auto it = preferences.cbegin(); it != preferences.cend(); ++it) text += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n');
    return f.write(text.toUtf8()) >= 0;
}

void VeskProcess::storeSecure(const QString &key, const QString &plain) const {
    FileSecureStorage storage(QStringLiteral("vesk_app_config_service"), path(QStringLiteral("data/vesk/vesk/secure")));
    // The key comes from the default settings, not from the configPath given to launch, so both
    // must carry the same app key for the client to decipher the value.
    runTask(storage.write(key, encryptSecureTextWithKey(plain, DeploymentSettings::load(DeploymentSettings::defaultPath()).appKey())));
}

void VeskProcess::storeUser(const User &user) const { storeSecure(QStringLiteral("user"), userToJson(user)); }

User VeskProcess::accountFor(const QString &token, const QString &uid) {
    User u;
    u.data = {{QStringLiteral("status"), QStringLiteral("ok")}};
    u.token = token;
    u.uid = uid;
    u.name = QStringLiteral("someone@example.com");
    // Seconds since 1970, which falls in the year 2096.
    u.endTime = Instant(std::chrono::seconds(4'000'000'000));
    u.flow = std::nullopt;
    return u;
}

bool VeskProcess::launch(const QString &configPath, const QHash<QString, QString> &extraEnv) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_CONFIG"), configPath);
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home);
    env.insert(QStringLiteral("VESK_INSTANCE_SOCKET"), path(QStringLiteral("instance")));
    env.insert(QStringLiteral("VESK_AUTOMATION_SOCKET"), path(QStringLiteral("automation")));
    env.insert(QStringLiteral("VESK_ANALYTICS_LOG"), path(QStringLiteral("analytics.jsonl")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // Never the user's own session bus: a bus nobody listens on, unless the
    // test hands over a private one of its own.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + path(QStringLiteral("no-session-bus")));
    // Last, because insert replaces an existing entry: a test can override any variable set above.
    for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it) env.insert(it.key(), it.value());
    m_app.setProcessEnvironment(env);
    // The client's log lines land in the test's output, next to a failure.
    // Captured output is read by the test; otherwise a forwarded channel would
    // win over a log file, so a test that reads the lines keeps them apart.
    if (captureOutput) m_app.setProcessChannelMode(QProcess::MergedChannels);
    else if (m_logFile.isEmpty()) m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else {
        m_app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_app.setStandardErrorFile(m_logFile);
    }
    // Set before the start, so quit also ends a client that runs but whose socket never accepted a
    // connection.
    m_launched = true;
    m_app.start(m_executable.isEmpty() ? qEnvironmentVariable("VESK_BIN_DIR") + QStringLiteral("/vesk") : m_executable, {});
    if (!m_app.waitForStarted(10000)) return false;
    // The client opens its socket some time after its process starts, so connecting is tried again
    // until it succeeds or 20 seconds pass.
    return waitUntil([&] { return connectSocket(); }, std::chrono::seconds(20));
}

bool VeskProcess::connectSocket() {
    // Drops what a failed attempt left, since a new connection can only begin from an unconnected
    // socket.
    m_socket.abort();
    m_socket.connectToServer(path(QStringLiteral("automation")));
    return m_socket.waitForConnected(100);
}

QJsonObject VeskProcess::send(QJsonObject request) {
    // An empty object stands for no answer within 15 seconds; sendWithin tells the two apart.
    return sendWithin(std::move(request), std::chrono::seconds(15)).value_or(QJsonObject());
}

std::optional<QJsonObject> VeskProcess::sendWithin(QJsonObject request, std::chrono::milliseconds bound) {
    // Numbers start at 1, so a line without a numeric id, which reads as 0, matches no request.
    const int id = ++m_nextId;
    request.insert(QStringLiteral("id"), id);
    // Compact JSON holds no line breaks, so the newline marks the end of the request.
    m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
    // Answers come in order; a late answer to an earlier request is skipped.
    std::optional<QJsonObject> answer;
    waitUntil([&] {
        m_socket.waitForReadyRead(10);
        // Takes whole lines only; a partly received one stays buffered for the next round. If
        // request 2 timed out and its answer arrives while 3 is waiting, 2 differs from 3 and the
        // line is dropped.
        while (m_socket.canReadLine()) {
            const QJsonObject object = QJsonDocument::fromJson(m_socket.readLine()).object();
            if (object.value(QStringLiteral("id")).toInt() == id) answer = object;
        }
        return answer.has_value();
    }, bound);
    return answer;
}

void VeskProcess::quit() {
    if (!m_launched) return;
    // Cleared first, so the destructor does nothing after an explicit quit.
    m_launched = false;
    const AutomationRequest request = [this](const QString &cmd, QJsonObject fields, std::chrono::milliseconds bound) {
        fields.insert(QStringLiteral("cmd"), cmd);
        return sendWithin(std::move(fields), bound);
    };
    quitAsUser(m_app, request, [this] { return captureOutput ? output() : QByteArray(); });
}

} // namespace vesk::test

/*
 * Runs a small HTTP server that reads one request per connection, decides how to answer it and
 * logs the outcome. Bytes collect per socket until the head and body are complete; the request
 * then goes to handle, which applies a scripted fault or takes the answer from route. Route tries
 * the unsigned endpoints first, checks the signature, and then asks the signed families in turn.
 * Fixtures, script and accounts are shared state that requests and tests both change, and
 * resetScript puts them back to their start. TLS and the data folder must be chosen before listen,
 * which reads the certificate from there.
 */
#include "sim/backend/simbackend.h"

#include "sim/backend/simnodeendpoints.h"
#include "sim/backend/simroutes.h"
#include "sim/backend/simsignature.h"
#include "sim/backend/simusers.h"
#include "sim/core/simcoreproperties.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace vesk::sim {

namespace {

QByteArray failure(const QString &reason) {
    return oneLine({{QStringLiteral("status"), QStringLiteral("fail")}, {QStringLiteral("reason"), reason}});
}

QByteArray phrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// The table of the development settings file, as the backend keeps it too.
QString defaultSignTable() {
    // The environment variable wins over the development file. A missing file or key gives an
    // empty table.
    QString path = qEnvironmentVariable("VESK_CONFIG");
    if (path.isEmpty()) path = QStringLiteral(VESK_SIM_DATA_DIR "/../../config/vesk.dev.conf");
    QSettings ini(path, QSettings::IniFormat);
    return ini.value(QStringLiteral("deployment/sign_table")).toString();
}

} // namespace

SimBackend::SimBackend(QObject *parent) : QObject(parent), m_dataDir(defaultDataDir()), m_signTable(defaultSignTable()) {
    // Also creates m_users, which users() dereferences without a null check.
    resetScript();
}

SimBackend::~SimBackend() = default;

QString SimBackend::defaultDataDir() { return QStringLiteral(VESK_SIM_DATA_DIR); }

bool SimBackend::listen(quint16 port, const QHostAddress &address) {
    if (m_tls) {
        auto *server = new QSslServer(this);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QFile certFile(m_dataDir + QStringLiteral("/tls/server.pem"));
        QFile keyFile(m_dataDir + QStringLiteral("/tls/server.key"));
        // Leaves before m_server is set, so after a missing certificate or key port() still
        // reports 0.
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return false;
        config.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates
        server->setSslConfiguration(config);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // This signal comes once a connection is in the pending queue, which for QSslServer is after
    // the TLS handshake. The plain newConnection signal can come before nextPendingConnection has
    // anything to return.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &SimBackend::onConnection);
    return m_server->listen(address, port);
}

quint16 SimBackend::port() const { return m_server ? m_server->serverPort() : 0; }

QString SimBackend::baseUrl() const {
    return (m_tls ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) + QString::number(port());
}

namespace {
// Requires the whole path: "/light/link?x=1" counts for "/light/link", while "/light/link2" does
// not.
bool targetOnPath(const QString &target, const QString &path) {
    return target == path || target.startsWith(path + QLatin1Char('?'));
}
} // namespace

int SimBackend::requestCount(const QString &path) const {
    int n = 0;
    for (const auto &r : m_requests)
        if (targetOnPath(r.target, path)) ++n;
    return n;
}

int SimBackend::receivedCount(const QString &path) const {
    int n = 0;
    for (const QString &target : m_receivedTargets)
        if (targetOnPath(target, path)) ++n;
    return n;
}

void SimBackend::onConnection() {
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // The entry marks a socket whose request is still being read; onReadable ignores sockets
        // without one.
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // A hanging request keeps its socket open until the client gives up, and it is then
        // released here.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected would not be signalled again, so they
        // are read now.
        if (socket->bytesAvailable() > 0) onReadable(socket);
    }
}

void SimBackend::onReadable(QTcpSocket *socket) {
    if (!m_buffers.contains(socket)) return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // The head is still incomplete; the bytes stay in the buffer until the next readyRead.
    if (headEnd < 0) return;
    // Splitting at the line feed leaves a carriage return on the lines, which the trimming below
    // removes.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        socket->abort();
        return;
    }
    Request request;
    request.method = requestLine.at(0);
    request.target = QString::fromLatin1(requestLine.at(1));
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = lines.at(i).left(colon).trimmed();
        const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
        request.headers.append({name, value});
        // Without this header, or with a value that is not a number, the length stays 0 and the
        // request is taken as having no body.
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
    }
    // The 4 is the blank line's "\r\n\r\n". With a head of 120 bytes and a length of 30, the
    // request is complete at 154 bytes.
    if (buffer.size() < headEnd + 4 + length) return;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.clear();
    // The reference buffer points into this entry and must not be used after the removal. The
    // request already holds its own copy of the body.
    m_buffers.remove(socket); // one request per connection
    handle(socket, request);
}

std::optional<Fault> SimBackend::takeFault(const QString &path, const QString &command) {
    // The key with the command comes first, so a fault for one command takes precedence over one
    // for the whole path, and only the one found is counted down.
    for (const QString &key : {path + QStringLiteral("?cmd=") + command, path}) {
        auto it = m_faults.find(key);
        if (it == m_faults.end()) continue;
        // Copied before the countdown, because erase invalidates the iterator. With times 2 the
        // first request leaves 1 and the second removes the entry; -1 is never counted down.
        Fault fault = *it;
        if (it->times > 0 && --it->times == 0) m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

void SimBackend::handle(QTcpSocket *socket, const Request &request) {
    // Recorded before a fault can delay or swallow the request, so receivedCount may run ahead of
    // requestCount.
    m_receivedTargets << request.target;
    const qsizetype q = request.target.indexOf(QLatin1Char('?'));
    const QString path = q < 0 ? request.target : request.target.left(q);
    const QString command = QUrlQuery(q < 0 ? QString() : request.target.mid(q + 1)).queryItemValue(QStringLiteral("cmd"));
    // The control routes are exempt from faults, so a test can still reach them while faults are
    // set.
    const std::optional<Fault> fault = path.startsWith(QLatin1String("/__sim/")) ? std::nullopt : takeFault(path, command);
    if (!fault) {
        answer(socket, request, route(request));
        return;
    }
    if (fault->hang) {
        // Status 0 in the log means that nothing was answered. The socket is left open so that the
        // client keeps waiting.
        log(request, 0);
        return;
    }
    // The client may disconnect during the delay and the socket be deleted; the guarded pointer
    // then turns null. The request is captured by value because the caller's object is gone by
    // that time.
    QPointer<QTcpSocket> guarded(socket);
    auto act = [this, guarded, request, fault = *fault] {
        if (!guarded) return;
        if (fault.close) {
            log(request, 0);
            guarded->abort();
        } else if (fault.garbage) {
            log(request, 0);
            guarded->write(QByteArray("\x01\x02 not http at all \xff\xfe\r\n\r\n", 26));
            guarded->disconnectFromHost();
        } else if (fault.cut) {
            // The normal answer, promised whole by its length, stops halfway.
            const SimAnswer a = route(request);
            // Route has run in full here, so an order it created or an account it changed stays
            // changed although the client gets a broken answer.
            QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + phrase(a.status) + "\r\n";
            out += "Content-Type: " + a.contentType + "\r\n";
            // One more than the real size, so that even an empty body falls short of its promise.
            // A body of 100 bytes is announced as 101 and 50 are sent.
            out += "Content-Length: " + QByteArray::number(a.body.size() + 1) + "\r\n\r\n";
            out += a.body.left(a.body.size() / 2);
            log(request, 0);
            guarded->write(out);
            // Abort discards whatever is still queued, so the half answer has to be pushed out
            // first.
            guarded->flush();
            guarded->abort();
        } else {
            // A fault with a status answers without calling route, so the request changes no
            // accounts or orders. The default body for 503 has the reason "service unavailable".
            // Without a status the normal answer goes out, perhaps only delayed or with another
            // type.
            SimAnswer a = fault.status ? SimAnswer{fault.status, fault.body ? *fault.body : failure(QString::fromLatin1(phrase(fault.status)).toLower())}
                                       : route(request);
            if (fault.contentType) a.contentType = *fault.contentType;
            answer(guarded, request, a);
        }
    };
    // With this as the context object, a pending timer does not fire after the backend is
    // destroyed.
    if (fault->delayMs > 0) QTimer::singleShot(fault->delayMs, this, act);
    else act();
}

void SimBackend::answer(QTcpSocket *socket, const Request &request, const SimAnswer &a) {
    if (a.hang) {
        log(request, 0);
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + phrase(a.status) + "\r\n";
    // An empty type is an answer without the header, as some proxies send.
    if (!a.contentType.isEmpty()) out += "Content-Type: " + a.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += a.body;
    socket->write(out);
    // Closes only after the queued bytes are written, unlike abort.
    socket->disconnectFromHost();
    log(request, a.status);
}

void SimBackend::log(const Request &request, int status) {
    LoggedRequest entry{QString::fromLatin1(request.method), request.target, QString::fromUtf8(request.body), status,
                        QDateTime::currentMSecsSinceEpoch()};
    m_requests.append(entry);
    if (m_logFile.isEmpty()) return;
    QFile file(m_logFile);
    // The entry is already in memory, so a log file that cannot be opened loses only the line on
    // disk.
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly)) return;
    file.write(oneLine({{QStringLiteral("method"), entry.method},
                        {QStringLiteral("target"), entry.target},
                        {QStringLiteral("body"), entry.body},
                        {QStringLiteral("status"), entry.status},
                        {QStringLiteral("time"), entry.time}}) +
               '\n');
}

QJsonObject SimBackend::fixture(const QString &name) const {
    // An override wins over the file even when it is an empty object, and its name need not match
    // the pattern below.
    if (m_fixtures.contains(name)) return m_fixtures.value(name);
    // Names can come from a request (a language): only plain file names are read.
    static const QRegularExpression plainName(QStringLiteral("\\A[A-Za-z0-9_-]{1,64}\\z"));
    if (!plainName.match(name).hasMatch()) return {};
    QFile file(m_dataDir + QLatin1Char('/') + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // A file that is not valid JSON, or holds no object at its top, gives an empty object just
    // like a missing one.
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The order matters: control, lookup, web content and guest requests are answered before the
// signature check, and everything after it can rely on a valid signature. A path nobody claims
// ends in 404, but an unsigned request to it gets 403 first.
SimAnswer SimBackend::route(const Request &raw) {
    SimRequest request;
    request.method = raw.method;
    request.target = raw.target;
    const qsizetype q = raw.target.indexOf(QLatin1Char('?'));
    request.path = q < 0 ? raw.target : raw.target.left(q);
    request.query = QUrlQuery(q < 0 ? QString() : raw.target.mid(q + 1));
    request.body = raw.body;

    if (auto control = routeControl(*this, request)) return *control;
    bool signatureOk = false;
    if (request.method == "GET") {
        if (auto lookup = routeLookupServices(request.path)) return SimAnswer{lookup->first, lookup->second};
        if (auto content = routeWebContent(*this, request)) return *content;
        signatureOk = verifyGetSignature(request.target, m_signTable);
    } else if (request.method == "POST") {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        // The POST signature is checked over the parsed object, so a body that is not a JSON
        // object stops here.
        if (error.error != QJsonParseError::NoError || !doc.isObject()) return SimAnswer{400, failure(QStringLiteral("bad body"))};
        request.json = doc.object();
        if (auto guest = routeGuest(*this, request)) return *guest;
        const int version = request.path == QLatin1String("/api/v3/pay") ? 3 : 2;
        signatureOk = verifyPostSignature(request.json, version, m_signTable);
    } else {
        return SimAnswer{404, failure(QStringLiteral("not found"))};
    }
    if (!signatureOk) return SimAnswer{403, failure(QStringLiteral("invalid sign"))};

    if (request.method == "GET")
        if (auto nodes = routeNodeEndpoints(request.path, request.query, [this](const QString &name) { return fixture(name); }))
            return withScriptedTimes(SimAnswer{nodes->first, nodes->second});
    // The first family to return an answer wins; an empty result passes the request on to the
    // next.
    for (auto family : {routeConfig, routeAccounts, routeSignUp, routeCheckout, routeRewards})
        if (auto answer = family(*this, request)) return withScriptedTimes(*answer);
    return SimAnswer{404, failure(QStringLiteral("not found"))};
}

// The backend sends its modification times with its answers, not only with
// the configuration: a scripted time reaches the client on whatever it asks next.
SimAnswer SimBackend::withScriptedTimes(SimAnswer answer) const {
    // Hanging answers and, below, bodies that are not JSON objects pass through unchanged.
    if (m_script.lastModified.isEmpty() || answer.hang) return answer;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return answer;
    QJsonObject body = doc.object();
    // Scripted times are merged in: a kind that is scripted replaces the answer's own, the others
    // stay. An answer without the block starts from an empty one.
    QJsonObject times = body.value(QStringLiteral("last_modified")).toObject();
    for (auto it = m_script.lastModified.begin(); it != m_script.lastModified.end(); ++it) times.insert(it.key(), it.value());
    body.insert(QStringLiteral("last_modified"), times);
    answer.body = oneLine(body);
    return answer;
}

void SimBackend::setFixture(const QString &name, const QJsonObject &answer) {
    m_fixtures.insert(name, answer);
    // The new object loads the replaced fixture at the next use, which also drops account changes
    // made so far.
    if (name == QLatin1String("users")) m_users = std::make_unique<SimUsers>();
}

SimUsers &SimBackend::users() {
    // Loading waits for the first use, so a data folder or "users" fixture set after construction
    // still takes effect.
    if (!m_users->loaded()) m_users->load(fixture(QStringLiteral("users")), now());
    return *m_users;
}

QDateTime SimBackend::now() const { return QDateTime::currentDateTimeUtc(); }

void SimBackend::setConfigValue(const QString &key, const std::optional<QString> &value) {
    m_script.configValues.insert(key, value);
}

void SimBackend::setReason(const QString &key, const std::optional<QString> &reason, int times) {
    if (times == 0) m_script.reasons.remove(key);
    else m_script.reasons.insert(key, SimScript::Reason{reason, times});
}

// The outer optional says whether a refusal is scripted at all, the inner one whether it names a
// reason. Callers must test the outer one first, since a refusal without a reason is still a
// refusal. Calling this uses up one count.
std::optional<std::optional<QString>> SimBackend::takeReason(const SimRequest &request) {
    for (const QString &key : {request.commandKey(), request.path}) {
        auto it = m_script.reasons.find(key);
        if (it == m_script.reasons.end()) continue;
        const std::optional<QString> reason = it->text;
        if (it->times > 0 && --it->times == 0) m_script.reasons.erase(it);
        return reason;
    }
    return std::nullopt;
}

void SimBackend::setFeed(const QString &kind, const QString &lang, const QJsonArray &items) {
    setFixture(QStringLiteral("feed-%1-%2").arg(kind, lang), {{QStringLiteral("items"), items}});
}

void SimBackend::setFeedData(const QString &kind, const QString &lang, const QString &data) {
    setFixture(QStringLiteral("feed-%1-%2").arg(kind, lang), {{QStringLiteral("data"), data}});
}

void SimBackend::setGuestProperties(const QString &securityVersion, const QString &sign) {
    m_script.guestSecurityVersion = securityVersion;
    m_script.guestSign = sign;
}

QJsonObject SimBackend::userRecord(const QString &token) {
    const QString account = users().accountOf(token);
    return account.isEmpty() ? QJsonObject() : users().record(account);
}

bool SimBackend::setUserRecord(const QString &token, const QJsonObject &record) {
    const QString account = users().accountOf(token);
    if (account.isEmpty()) return false;
    // Relative texts become fixed dates at this moment, so "now-23h" does not move on with the
    // clock afterwards.
    users().setRecord(account, resolveRelativeTimes(record, now()).toObject());
    return true;
}

bool SimBackend::setAccessPayTime(const QString &token, const QString &oid, const QDateTime &time) {
    const QString account = users().accountOf(token);
    QJsonArray list = users().accesses(account);
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject order = list.at(i).toObject();
        if (order.value(QStringLiteral("oid")).toString() != oid) continue;
        order.insert(QStringLiteral("paytime"), serverDate(time));
        // The list and the order are copies, so the change must go back into the list and the list
        // back into the accounts.
        list.replace(i, order);
        users().setAccesses(account, list);
        return true;
    }
    return false;
}

bool SimBackend::markOrderPaid(const QString &oid) { return !users().markOrderPaid(oid, now()).isEmpty(); }

// Replaces the script and then refills the guest values, which would otherwise be empty. Overrides
// go along with the accounts, so the next users() call reads the data folder again. The data
// folder, sign table and log file settings stay.
void SimBackend::resetScript() {
    m_script = SimScript{};
    m_script.guestSecurityVersion = QString::fromLatin1(kSimCoreSecurityVersion);
    m_script.guestSign = QString::fromLatin1(kSimCoreSign);
    m_fixtures.clear();
    m_faults.clear();
    m_users = std::make_unique<SimUsers>();
}

QString requestToken(const SimRequest &request) {
    // Relies on route having parsed the body into json. A token that is not a string reads as
    // empty.
    if (request.method == "POST") return request.json.value(QStringLiteral("token")).toString();
    return request.value(QStringLiteral("token"));
}

// An empty result means that no session belongs to the token; callers treat it as "invalid token".
QString requestAccount(SimBackend &backend, const SimRequest &request) {
    const auto session = backend.users().session(requestToken(request));
    return session ? session->account : QString();
}

} // namespace vesk::sim

#include "sim/backend/simbackend.h"

#include "sim/backend/simnodeendpoints.h"
#include "sim/backend/simaccounts.h"
#include "sim/backend/simsignature.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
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

QByteArray oneLine(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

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
    QString path = qEnvironmentVariable("VESK_CONFIG");
    if (path.isEmpty()) path = QStringLiteral(VESK_SIM_DATA_DIR "/../../config/vesk.dev.conf");
    QSettings ini(path, QSettings::IniFormat);
    return ini.value(QStringLiteral("deployment/sign_table")).toString();
}

} // namespace

SimBackend::SimBackend(QObject *parent) : QObject(parent), m_dataDir(defaultDataDir()), m_signTable(defaultSignTable()) {}

SimBackend::~SimBackend() = default;

QString SimBackend::defaultDataDir() { return QStringLiteral(VESK_SIM_DATA_DIR); }

bool SimBackend::listen(quint16 port, const QHostAddress &address) {
    if (m_tls) {
        auto *server = new QSslServer(this);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QFile certFile(m_dataDir + QStringLiteral("/tls/server.pem"));
        QFile keyFile(m_dataDir + QStringLiteral("/tls/server.key"));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return false;
        config.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates
        server->setSslConfiguration(config);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &SimBackend::onConnection);
    return m_server->listen(address, port);
}

quint16 SimBackend::port() const { return m_server ? m_server->serverPort() : 0; }

QString SimBackend::baseUrl() const {
    return (m_tls ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) + QString::number(port());
}

namespace {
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
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0) onReadable(socket);
    }
}

void SimBackend::onReadable(QTcpSocket *socket) {
    if (!m_buffers.contains(socket)) return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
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
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
    }
    if (buffer.size() < headEnd + 4 + length) return;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.clear();
    m_buffers.remove(socket); // one request per connection
    handle(socket, request);
}

std::optional<Fault> SimBackend::takeFault(const QString &path, const QString &command) {
    for (const QString &key : {path + QStringLiteral("?cmd=") + command, path}) {
        auto it = m_faults.find(key);
        if (it == m_faults.end()) continue;
        Fault fault = *it;
        if (it->times > 0 && --it->times == 0) m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

void SimBackend::handle(QTcpSocket *socket, const Request &request) {
    m_receivedTargets << request.target;
    const qsizetype q = request.target.indexOf(QLatin1Char('?'));
    const QString path = q < 0 ? request.target : request.target.left(q);
    const QString command = QUrlQuery(q < 0 ? QString() : request.target.mid(q + 1)).queryItemValue(QStringLiteral("cmd"));
    const std::optional<Fault> fault = path.startsWith(QLatin1String("/__sim/")) ? std::nullopt : takeFault(path, command);
    if (!fault) {
        const auto [status, body] = route(request);
        answer(socket, request, status, body);
        return;
    }
    if (fault->hang) {
        log(request, 0);
        return;
    }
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
        } else if (fault.status) {
            answer(guarded, request, fault.status,
                   fault.body ? *fault.body : failure(QString::fromLatin1(phrase(fault.status)).toLower()));
        } else {
            const auto [status, body] = route(request);
            answer(guarded, request, status, body);
        }
    };
    if (fault->delayMs > 0) QTimer::singleShot(fault->delayMs, this, act);
    else act();
}

void SimBackend::answer(QTcpSocket *socket, const Request &request, int status, const QByteArray &body) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + phrase(status) + "\r\n";
    out += "Content-Type: application/json; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    socket->write(out);
    socket->disconnectFromHost();
    log(request, status);
}

void SimBackend::log(const Request &request, int status) {
    LoggedRequest entry{QString::fromLatin1(request.method), request.target, QString::fromUtf8(request.body), status,
                        QDateTime::currentMSecsSinceEpoch()};
    m_requests.append(entry);
    if (m_logFile.isEmpty()) return;
    QFile file(m_logFile);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly)) return;
    file.write(oneLine({{QStringLiteral("method"), entry.method},
                        {QStringLiteral("target"), entry.target},
                        {QStringLiteral("body"), entry.body},
                        {QStringLiteral("status"), entry.status},
                        {QStringLiteral("time"), entry.time}}) +
               '\n');
}

QJsonObject SimBackend::fixture(const QString &name) const {
    if (m_fixtures.contains(name)) return m_fixtures.value(name);
    QFile file(m_dataDir + QLatin1Char('/') + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

std::pair<int, QByteArray> SimBackend::route(const Request &request) {
    const qsizetype q = request.target.indexOf(QLatin1Char('?'));
    const QString path = q < 0 ? request.target : request.target.left(q);
    const QUrlQuery query(q < 0 ? QString() : request.target.mid(q + 1));

    // Test control: script a fault from another process.
    if (path == QLatin1String("/__sim/fault") && request.method == "POST") {
        const QJsonObject o = QJsonDocument::fromJson(request.body).object();
        Fault fault;
        fault.status = o.value(QStringLiteral("status")).toInt();
        fault.delayMs = o.value(QStringLiteral("delay")).toInt();
        fault.hang = o.value(QStringLiteral("hang")).toBool();
        fault.garbage = o.value(QStringLiteral("garbage")).toBool();
        fault.close = o.value(QStringLiteral("close")).toBool();
        fault.times = o.value(QStringLiteral("times")).toInt(-1);
        if (o.contains(QStringLiteral("body"))) fault.body = o.value(QStringLiteral("body")).toString().toUtf8();
        setFault(o.value(QStringLiteral("path")).toString(), fault);
        return {200, oneLine({{QStringLiteral("status"), QStringLiteral("ok")}})};
    }
    if (path == QLatin1String("/__sim/clear") && request.method == "POST") {
        clearFaults();
        return {200, oneLine({{QStringLiteral("status"), QStringLiteral("ok")}})};
    }

    if (request.method == "GET") {
        if (auto lookup = routeLookupServices(path)) return *lookup;
        if (auto answer = routeAccounts(*this, request.method, path, query, request.body,
                                        verifyGetSignature(request.target, m_signTable)))
            return *answer;
        if (!verifyGetSignature(request.target, m_signTable)) return {403, failure(QStringLiteral("invalid sign"))};
        if (auto nodes = routeNodeEndpoints(path, query, [this](const QString &name) { return fixture(name); })) return *nodes;
        if (path == QLatin1String("/light/link")) return {200, oneLine(fixture(QStringLiteral("heartbeat")))};
        if (path == QLatin1String("/light/dispatch/v2") && query.queryItemValue(QStringLiteral("cmd")) == QLatin1String("const"))
            return {200, oneLine(fixture(QStringLiteral("config")))};
        if (path == QLatin1String("/api/all/translation")) {
            QJsonObject answer = fixture(QStringLiteral("translation-") + query.queryItemValue(QStringLiteral("lang")));
            if (answer.isEmpty()) answer = fixture(QStringLiteral("translation-en"));
            return {200, oneLine(answer)};
        }
    } else if (request.method == "POST") {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) return {400, failure(QStringLiteral("bad body"))};
        const int version = path == QLatin1String("/api/v3/pay") ? 3 : 2;
        if (auto answer = routeAccounts(*this, request.method, path, query, request.body,
                                        verifyPostSignature(doc.object(), version, m_signTable)))
            return *answer;
        if (!verifyPostSignature(doc.object(), version, m_signTable)) return {403, failure(QStringLiteral("invalid sign"))};
        if (path == QLatin1String("/api/v2/domain/report")) return {200, oneLine(fixture(QStringLiteral("domain-report")))};
    }
    return {404, failure(QStringLiteral("not found"))};
}

} // namespace vesk::sim

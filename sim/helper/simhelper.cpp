/*
 * Serves framed requests on a local socket and answers them from configured state instead of doing
 * privileged work. Bytes from each client go into that client's own frame reader; every complete
 * frame is recorded, checked against the operation table and the accepted core path, then handled
 * as scripted for its operation. Scripts, records and the tunnel state are shared by all clients,
 * so a start sent on one connection shows in the status read on another. A client counts as live
 * while it has an entry in m_readers, and code that drops one removes that entry first.
 */
#include "sim/helper/simhelper.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSet>
#include <QTimer>

namespace vesk::sim {

namespace {
// Operations and how many arguments each carries; every one that carries
// arguments has the core library path first.
const QHash<QString, int> &operationArity() {
    // The counts include the path: tunnelInit's 6 are the core path and five further values. An
    // operation missing here is answered with "unknown operation".
    static const QHash<QString, int> arity{
        {QStringLiteral("exitHelper"), 0}, {QStringLiteral("getVersion"), 0},  {QStringLiteral("access"), 1},
        {QStringLiteral("tunnelInit"), 6}, {QStringLiteral("getTunnelVersion"), 1}, {QStringLiteral("iosOn"), 2},
        {QStringLiteral("iosOff"), 1},     {QStringLiteral("setHive"), 5},     {QStringLiteral("setToken"), 6},
        {QStringLiteral("setForce"), 2},   {QStringLiteral("setRule"), 2},     {QStringLiteral("getStatus"), 1},
    };
    return arity;
}
} // namespace

SimHelper::SimHelper(QString corePath, QObject *parent) : QObject(parent), m_corePath(std::move(corePath)) {
    // Limits the socket to the user running the helper. Qt applies this option when listening
    // starts, so it has to be set before listen().
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SimHelper::onNewConnection);
}

SimHelper::~SimHelper() { close(); }

bool SimHelper::listen(const QString &socketPath) {
    // A socket file left behind by a process that died would make listen() fail with the address
    // in use.
    if (QFileInfo::exists(socketPath)) QLocalServer::removeServer(socketPath);
    return m_server.listen(socketPath);
}

void SimHelper::close() {
    m_server.close();
    m_tunnelUp = false; // a helper that is gone takes its tunnel with it
    // Works on a copy of the keys with the handlers disconnected first: abort() can emit
    // disconnected, whose handler would change m_readers and schedule the deletion that is done
    // here instead. With the map emptied, a delayed answer still pending finds no client and is
    // discarded.
    const auto sockets = m_readers.keys();
    m_readers.clear();
    for (QLocalSocket *s : sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

bool SimHelper::setLogFile(const QString &path) {
    // QFile does not take a new name while open, so an earlier log is closed first. Append mode
    // keeps the lines already in the file.
    m_log.close();
    m_log.setFileName(path);
    if (!m_log.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    // The log holds what the client sent, tokens included: keep it private.
    m_log.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

// A second script for the same operation replaces the first.
void SimHelper::script(const QString &op, Behaviour behaviour, int delayMs) { m_scripts.insert(op, {behaviour, delayMs}); }

void SimHelper::setVersion(const QString &ver, const QString &bld) {
    m_ver = ver;
    m_bld = bld;
}

void SimHelper::setAccessResult(bool ok, const QString &code, const QString &name) {
    m_accessOk = ok;
    m_accessCode = code;
    m_accessName = name;
}

void SimHelper::setTunnelVersion(std::optional<QString> version) { m_tunnelVersion = std::move(version); }

QStringList SimHelper::ops() const {
    QStringList out;
    for (const Record &r : m_records) out << r.op;
    return out;
}

std::optional<std::pair<SimHelper::Behaviour, int>> SimHelper::parseBehaviour(const QString &text) {
    if (text == QLatin1String("answer")) return std::pair{Behaviour::Answer, 0};
    if (text == QLatin1String("never")) return std::pair{Behaviour::Never, 0};
    if (text == QLatin1String("drop")) return std::pair{Behaviour::Drop, 0};
    if (text.startsWith(QLatin1String("delay:"))) {
        bool ok = false;
        const int ms = text.mid(6).toInt(&ok, 10);
        // "delay:250" gives 250. "delay:" and "delay:x" fail the conversion and "delay:-5" fails
        // the range check, so all three end as no behaviour.
        if (ok && ms >= 0) return std::pair{Behaviour::Delay, ms};
    }
    return std::nullopt;
}

void SimHelper::onNewConnection() {
    // Several clients may be waiting by the time the signal is handled, so the queue is emptied.
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        m_readers.insert(socket, HelperFrameReader());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_readers.remove(socket);
            socket->deleteLater();
        });
    }
}

void SimHelper::onReadyRead(QLocalSocket *socket) {
    auto it = m_readers.find(socket);
    if (it == m_readers.end()) return;
    it->append(socket->readAll());
    while (true) {
        // Looked up again for each frame, because handling the previous one may have removed this
        // client, as Drop does, and left the iterator dangling.
        it = m_readers.find(socket);
        if (it == m_readers.end()) return;
        auto frame = it->next();
        if (!frame) {
            // No frame means either that the rest has yet to arrive, in which case the reader
            // keeps what it has, or that the stream is broken and the client is cut off.
            if (it->broken()) {
                m_readers.remove(socket);
                socket->abort();
            }
            return;
        }
        handle(socket, *frame);
    }
}

// Reads the state at the moment of the call, so a delayed getStatus reports the tunnel as it is
// when the answer goes out. Operations with nothing to report give an empty array.
std::optional<QJsonArray> SimHelper::resultFor(const QString &op) const {
    if (op == QLatin1String("getVersion")) return QJsonArray{m_ver, m_bld};
    if (op == QLatin1String("access")) {
        if (m_accessOk) return QJsonArray{true, QJsonValue::Null, QJsonValue::Null};
        return QJsonArray{false, m_accessCode, m_accessName};
    }
    if (op == QLatin1String("getTunnelVersion"))
        return QJsonArray{m_tunnelVersion ? QJsonValue(*m_tunnelVersion) : QJsonValue(QJsonValue::Null)};
    if (op == QLatin1String("getStatus")) return QJsonArray{m_tunnelUp};
    if (op == QLatin1String("exitHelper")) return std::nullopt;
    return QJsonArray{};
}

void SimHelper::handle(QLocalSocket *socket, const QJsonObject &request) {
    const HelperRequest read = readHelperRequest(request);
    const QJsonValue id = read.id;
    const QString op = read.op;
    const QStringList args = read.args;

    // Recorded before any check, so refused and unknown requests show up in the records and the
    // log too.
    m_records.append({op, args});
    if (m_log.isOpen()) {
        m_log.write(QJsonDocument(QJsonObject{{QStringLiteral("op"), op}, {QStringLiteral("args"), QJsonArray::fromStringList(args)}})
                        .toJson(QJsonDocument::Compact) + '\n');
        // Flushed per line so that another process can read the entry while the helper is still
        // running.
        m_log.flush();
    }
    emit recorded(op);

    auto error = [&](const QString &text) { reply(socket, {{QStringLiteral("id"), id}, {QStringLiteral("error"), text}}); };
    const auto arity = operationArity().find(op);
    if (arity == operationArity().end()) return error(QStringLiteral("unknown operation"));
    if (args.size() != *arity) return error(QStringLiteral("wrong number of arguments"));
    // The count check above guarantees that args.first() exists here.
    if (*arity > 0 && args.first() != m_corePath) return error(QStringLiteral("core library path refused"));

    // Handled before the script lookup: it gets no reply, and a script set for it has no effect.
    if (op == QLatin1String("exitHelper")) {
        emit exitRequested();
        return;
    }
    // An operation without a script gets a default Script, which answers at once.
    const Script script = m_scripts.value(op);
    // Carried out in the order received, however late the answer comes.
    if (script.behaviour != Behaviour::Drop) carryOut(op);
    switch (script.behaviour) {
    case Behaviour::Answer:
        reply(socket, {{QStringLiteral("id"), id}, {QStringLiteral("result"), resultFor(op).value_or(QJsonArray{})}});
        break;
    case Behaviour::Never: break;
    case Behaviour::Drop:
        m_readers.remove(socket);
        socket->abort();
        break;
    case Behaviour::Delay: {
        QPointer<QLocalSocket> weak(socket);
        QTimer::singleShot(script.delayMs, this, [this, weak, id, op] {
            // The client may leave during the wait. The weak pointer covers a deleted socket, the
            // map one that is disconnected but not deleted yet. Requests that arrive meanwhile can
            // be answered before this one.
            if (!weak || !m_readers.contains(weak)) return;
            reply(weak, {{QStringLiteral("id"), id}, {QStringLiteral("result"), resultFor(op).value_or(QJsonArray{})}});
        });
        break;
    }
    }
}

void SimHelper::carryOut(const QString &op) {
    // With the stays-down setting a start also clears a tunnel that was up.
    if (op == QLatin1String("iosOn")) m_tunnelUp = !m_tunnelStaysDown;
    else if (op == QLatin1String("iosOff")) m_tunnelUp = false;
}

void SimHelper::reply(QLocalSocket *socket, const QJsonObject &answer) {
    if (socket->state() == QLocalSocket::ConnectedState) socket->write(encodeHelperFrame(answer));
}

} // namespace vesk::sim

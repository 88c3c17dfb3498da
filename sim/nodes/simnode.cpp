/*
 * Plays a node that answers one HTTP request per TLS connection in the way its script selects,
 * from a correct reply to broken or endless ones. An accepted connection is wrapped in a
 * NodeTlsSocket, whose decrypted bytes are gathered until the blank line that ends the request
 * head. The head is stored, the scripted hold-back passes, and answer() writes the reply and
 * closes the connection, except for the kinds that leave it open.
 */
#include "sim/nodes/simnode.h"
#include "sim/nodes/nodetlssocket.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace vesk::sim {

namespace {

QByteArray httpReply(const QByteArray &body, const QByteArray &extraHeaders = {}) {
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    out += extraHeaders;
    // Callers passing extra headers describe the body's length themselves, so none is added that
    // could contradict them.
    if (extraHeaders.isEmpty()) out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

// The "t" the client asked for, from "GET /system/state?t=<host> HTTP/1.1".
QString askedHost(const QByteArray &head) {
    const QByteArray line = head.left(head.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 2) return {};
    const QByteArray target = parts.at(1);
    const int q = target.indexOf('?');
    if (q < 0) return {};
    // For "/system/state?t=a.test" the "?" is at 13, the query is "t=a.test" and the result
    // "a.test". A request without a query gives an empty name.
    return QUrlQuery(QString::fromUtf8(target.mid(q + 1))).queryItemValue(QStringLiteral("t"));
}

} // namespace

SimNode::SimNode(NodeScript script, QObject *parent) : QTcpServer(parent), m_script(script) {}

// Reachable from this machine only. Port 0 lets the system choose a free one, which port() then
// tells.
bool SimNode::start(quint16 port) { return listen(QHostAddress::LocalHost, port); }

QString SimNode::caFile() { return QStringLiteral(VESK_SIM_NODE_CERT_DIR "/ca.pem"); }

void SimNode::incomingConnection(qintptr socketDescriptor) {
    auto *socket = new NodeTlsSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    ++m_connections;
    connect(socket, &NodeTlsSocket::disconnected, socket, &QObject::deleteLater);
    if (m_script.answer == NodeAnswer::NoTls) return; // held open until the client gives up
    // Shared with the handler below, so it lives as long as that connection does.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &NodeTlsSocket::received, socket, [this, socket, buffer](const QByteArray &bytes) {
        // Once a blank line has been seen, further bytes on this connection are ignored.
        if (buffer->contains("\r\n\r\n")) return;
        *buffer += bytes;
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            // A head still unfinished after 16 KiB is cut off, which bounds the buffer.
            if (buffer->size() > 16 * 1024) socket->abort();
            return;
        }
        const QByteArray head = buffer->left(end + 4);
        m_requests << head;
        const QString host = askedHost(head);
        // The client may hang up during the hold-back and its socket be deleted; the guard is null
        // then.
        QPointer<NodeTlsSocket> guard(socket);
        QTimer::singleShot(m_script.holdBack, this, [this, guard, host] {
            if (guard) answer(guard, host);
        });
        buffer->append("\r\n\r\n"); // marks the request as taken
    });
    // Comes after the connects because it processes bytes that have already arrived.
    socket->startServerEncryption();
}

void SimNode::answer(NodeTlsSocket *socket, const QString &host) {
    QJsonObject json;
    json.insert(QStringLiteral("t"), host);
    // Only a reported figure; the real wait is the hold-back, set separately.
    json.insert(QStringLiteral("delay"), m_script.reportedDelay);
    json.insert(QStringLiteral("ip6"), m_script.ip6);
    const QByteArray body = QJsonDocument(json).toJson(QJsonDocument::Compact);
    switch (m_script.answer) {
    case NodeAnswer::Good:
        socket->write(httpReply(body));
        break;
    case NodeAnswer::WrongT: {
        // Replaces the "t" inserted above; body was serialised before this, so the object is
        // serialised again.
        json.insert(QStringLiteral("t"), QStringLiteral("other.nodes.vesk.test"));
        socket->write(httpReply(QJsonDocument(json).toJson(QJsonDocument::Compact)));
        break;
    }
    case NodeAnswer::Garbage:
        socket->write("\x01\x02 no reply here }{ \r\n\r\n<<<>>>");
        break;
    case NodeAnswer::Chunked: {
        // Chunk sizes are hexadecimal: a body of 47 bytes is announced as "2f". The zero-sized
        // chunk ends the reply.
        const QByteArray chunked = QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
        socket->write(httpReply(chunked, "Transfer-Encoding: chunked\r\n"));
        break;
    }
    case NodeAnswer::NoBlankLine:
        // Only one line break stands between the last header and the body, so the header section
        // never ends.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + body);
        break;
    case NodeAnswer::BadUtf8:
        // The bytes 0xff and 0xfe cannot occur in UTF-8.
        socket->write(httpReply("{\"t\":\"\xff\xfe\"}"));
        break;
    case NodeAnswer::Never:
    case NodeAnswer::NoTls:
        return;
    case NodeAnswer::Flood: {
        // Keeps writing until the client hangs up.
        auto *timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket] {
            // Adds 16 KiB per tick only while under 256 KiB is unsent, so a client that reads
            // slowly does not make memory grow without limit.
            if (socket->bytesToWrite() < 256 * 1024) socket->write(QByteArray(16 * 1024, 'x'));
        });
        socket->write(httpReply({}, "Content-Length: 100000000\r\n"));
        timer->start(1);
        return;
    }
    }
    socket->disconnectFromHost();
}

} // namespace vesk::sim

#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>

#include <chrono>

namespace vesk::sim {

class NodeTlsSocket;

// How a simulated node answers "GET /system/state".
enum class NodeAnswer {
    Good,        // {"t": the asked host, "delay": ..., "ip6": ...}
    WrongT,      // a well-formed answer naming another host
    Garbage,     // bytes that are no HTTP reply and no JSON
    Chunked,     // the right answer, but in a chunked body
    NoBlankLine, // a status line only, no empty line before the end
    BadUtf8,     // a body that is not UTF-8
    Never,       // reads the request and then keeps the connection open, silent
    NoTls,       // accepts the TCP connection but never starts TLS
    Flood,       // streams bytes without end
};

struct NodeScript {
    NodeAnswer answer = NodeAnswer::Good;
    qint64 reportedDelay = 0;              // the "delay" figure the node reports
    bool ip6 = false;                      // the "ip6" figure
    std::chrono::milliseconds holdBack{0}; // how long the node waits before answering
};

// One simulated server node: a TLS server on 127.0.0.1 presenting the test
// certificate for *.nodes.vesk.test.
class SimNode : public QTcpServer {
    Q_OBJECT
public:
    explicit SimNode(NodeScript script = {}, QObject *parent = nullptr);

    // Listens on 127.0.0.1 at the given port (0: any free port).
    bool start(quint16 port = 0);
    quint16 port() const { return serverPort(); }

    void setScript(const NodeScript &script) { m_script = script; }
    const NodeScript &script() const { return m_script; }

    // TCP connections accepted so far, and the request heads received (up to
    // and including the empty line), in order.
    int connections() const { return m_connections; }
    QList<QByteArray> requests() const { return m_requests; }

    // The test root that clients must trust to talk to a simulated node.
    static QString caFile();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void answer(NodeTlsSocket *socket, const QString &askedHost);

    NodeScript m_script;
    int m_connections = 0;
    QList<QByteArray> m_requests;
};

} // namespace vesk::sim

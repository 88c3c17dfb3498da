#pragma once
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace vesk::sim {

// The enciphered form a fallback page carries: Base64 IV (24 characters) and
// Base64 AES-256-CTR cipher text of the "|"-joined hosts, without padding.
QString encipherHostList(const QStringList &hosts, const QByteArray &key);

// A page with one marked block holding `payload`, wrapped the way public
// pages show it (inside HTML, with entities and escapes mixed in).
QString buildFallbackPage(const QString &payload, bool htmlNoise = true);

// Public pages on loopback (plain HTTP): each path answers its text, or hangs.
class SimPageServer : public QObject {
    Q_OBJECT
public:
    explicit SimPageServer(QObject *parent = nullptr);
    ~SimPageServer() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost);
    QString url(const QString &path) const;

    void setPage(const QString &path, const QByteArray &body, const QByteArray &contentType = "text/html; charset=utf-8");
    void setHang(const QString &path) { m_hanging.insert(path, true); }
    int requestCount(const QString &path) const { return m_counts.value(path); }

private:
    void onReadable(QTcpSocket *socket);

    QTcpServer *m_server = nullptr;
    QHash<QString, std::pair<QByteArray, QByteArray>> m_pages;
    QHash<QString, bool> m_hanging;
    QHash<QString, int> m_counts;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace vesk::sim

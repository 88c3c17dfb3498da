#pragma once
#include "app/foundation/orderedjson.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace vesk::sim {
class SimBackend;
}

namespace vesk::test {

// The signer's table of the development settings file, which the simulated
// backend reads as well.
inline const QString kSimSignTable = QStringLiteral("~QWERTYUIOP");

struct SimReply {
    int status = 0; // 0 when nothing was answered
    QByteArray contentType;
    QByteArray body;

    QJsonObject json() const;
    // A top-level text field of the JSON body; empty when missing.
    QString text(const QString &key) const { return json().value(key).toString(); }
    bool hasReason() const { return json().contains(QStringLiteral("reason")); }
    // The "message" of an "error" map; empty when there is none.
    QString errorMessage() const;
};

// One exchange with any address; GET unless a method is given.
SimReply fetch(const QString &url, const QByteArray &method = "GET", const QByteArray &body = {});

// Talks to a simulated backend as the client does: GET targets signed over the
// path and query, POST bodies signed over their fields, with the client's own
// signer (app/backend/signrequest.h).
class SimClient {
public:
    explicit SimClient(const sim::SimBackend &backend) : m_backend(backend) {}
    SimReply get(const QString &target) const;
    SimReply getUnsigned(const QString &target) const;
    SimReply post(const QString &path, OrderedMap fields, int version = 2) const;
    SimReply postUnsigned(const QString &path, const QByteArray &body) const;
    // A "/__sim/..." control route, as another process drives it.
    SimReply control(const QString &what, const QJsonObject &body) const;

private:
    QString base() const;
    const sim::SimBackend &m_backend; // asked for its address at each call: it may listen later

};

} // namespace vesk::test

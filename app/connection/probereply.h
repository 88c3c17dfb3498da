#pragma once
#include <QByteArray>
#include <QString>

#include <variant>

namespace vesk {

// A host name that may go into the request line and the TLS server name:
// dot-separated labels of letters, digits, "-" and "_", at most 253 characters.
bool isProbeHostName(const QString &host);

// "GET /system/state?t=<host> HTTP/1.1\r\nHost: <host>\r\nConnection: close\r\n\r\n"
QByteArray probeRequest(const QString &host);

struct ProbeAnswer {
    qint64 delay = 0;
    bool ip6 = false;
};
struct ProbeNoAnswer {}; // "server down": no JSON object, or another host's
struct ProbeFailure {
    QString error;
};
using ProbeReply = std::variant<ProbeAnswer, ProbeNoAnswer, ProbeFailure>;

// Reads a node's reply as the probe does: UTF-8 (malformed fails), body =
// the text after the first empty line, up to a second one; a JSON object
// whose "t" is the host.
ProbeReply parseProbeReply(const QByteArray &reply, const QString &host);

} // namespace vesk

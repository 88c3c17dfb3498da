#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>

namespace vesk {

// Every backend call yields one of these: the answer, or "error".
using ApiResult = QVariantMap;

// The HTTP answer behind an error result ("rawResponse"); never serialised.
struct ApiRawResponse {
    int status = 0;
    QByteArray reasonPhrase;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// What a transport failure carries under "raw".
struct ApiTransportError {
    QString type;      // the error's type name
    QString text;      // its full, unscrubbed text form
    bool isException = true;
};

// The five transport codes.
enum class TransportKind { ClientTimedOut, Client, Timeout, Tls, Other };
QString transportCode(TransportKind kind);

// A failure while sending or reading, before it becomes a result map.
class TransportFailure : public std::exception {
public:
    TransportFailure(TransportKind kind, ApiTransportError error) : m_kind(kind), m_error(std::move(error)) {
        m_what = m_error.text.toUtf8();
    }
    TransportKind kind() const { return m_kind; }
    const ApiTransportError &error() const { return m_error; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    TransportKind m_kind;
    ApiTransportError m_error;
    QByteArray m_what;
};

// Decodes an answer body by its Content-Type: none for an empty body, a map
// for a one-line JSON object, else {"data": text}. Throws TransportFailure
// (code "error_9500") for bad bytes, a bad header or malformed JSON.
std::optional<QVariantMap> decodeApiBody(const QByteArray &body, const QByteArray &contentType);

// Whether a raw answer (rawBody) is an object the backend wrote: any other
// body text (an HTML page, a JSON list, a line that is not JSON) comes back
// as {"data": text}, which no endpoint of the backend answers with.
bool isBackendObject(const ApiResult &raw);

} // namespace vesk

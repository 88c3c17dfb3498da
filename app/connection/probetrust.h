#pragma once
#include <QSslConfiguration>
#include <QString>

#include <memory>

struct ssl_ctx_st;

namespace vesk {

// The trust a node probe verifies a node's certificate against: one OpenSSL
// client context, built once from a configuration's roots and shared by every
// probe connection on every probe thread. A context set up per connection
// (with every root converted and added each time) costs more CPU than the
// rest of a probe's handshake; a configured context is safe to share, so it
// is never changed after it is built.
class ProbeTrust {
public:
    ProbeTrust() = default; // trusts nothing: every handshake is refused
    // The configuration's roots (an empty list: the system's roots) and its
    // minimum protocol, never below TLS 1.2.
    explicit ProbeTrust(const QSslConfiguration &config);

    // Null when the context could not be built; error() then says why.
    ssl_ctx_st *context() const { return m_context.get(); }
    QString error() const { return m_error; }

private:
    std::shared_ptr<ssl_ctx_st> m_context;
    QString m_error = QStringLiteral("no trust configured");
};

// The text of the oldest error on this thread's OpenSSL error queue (or
// fallback when it is empty), clearing the queue: no error is left behind
// for the next connection on the thread.
QString takeOpenSslError(const QString &fallback);

} // namespace vesk

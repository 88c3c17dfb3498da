#pragma once
#include <QString>

namespace vesk {

// A failure to install or reach the privileged helper. Its description is what
// the channel's error answer carries as message.
class XPCError {
public:
    enum class Kind { helperInstallation, helperConnection, unknown };

    static XPCError helperInstallation(const QString &text) { return XPCError(Kind::helperInstallation, text); }
    static XPCError helperConnection(const QString &text) { return XPCError(Kind::helperConnection, text); }
    static XPCError unknown() { return XPCError(Kind::unknown, {}); }

    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }
    QString errorDescription() const;

private:
    XPCError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
    Kind m_kind;
    QString m_text;
};

} // namespace vesk

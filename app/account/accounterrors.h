#pragma once
#include <QString>

#include <exception>
#include <optional>

namespace vesk {

// A failure of an account, plans or orders request that carries one text: a
// server reason, a translated text, or nothing.
class MessageError : public std::exception {
public:
    explicit MessageError(std::optional<QString> message = std::nullopt)
        : m_message(std::move(message)), m_what(m_message.value_or(QString()).toUtf8()) {}
    std::optional<QString> message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    std::optional<QString> m_message;
    QByteArray m_what;
};

// The message text of an ApiError or a MessageError; none for any other error
// (or a message error without text).
std::optional<QString> errorMessageOf(std::exception_ptr error);

// The exact server texts that end a signed-in session.
bool endsSession(const QString &message);

} // namespace vesk

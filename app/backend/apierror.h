#pragma once
#include <QString>
#include <QVariant>

#include <exception>
#include <optional>

namespace vesk {

// Thrown by endpoint wrappers when a result map carries "error".
class ApiError : public std::exception {
public:
    // From the value of a result map's "error" key (a map or none).
    explicit ApiError(const QVariant &error);

    QString message() const { return m_message; }
    std::optional<QString> reason() const { return m_reason; }
    // "ApiException: " [reason " -> "] message
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    std::optional<QString> m_reason;
    QByteArray m_what;
};

} // namespace vesk

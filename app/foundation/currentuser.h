#pragma once
#include "app/foundation/user.h"

#include <QObject>

#include <optional>

namespace vesk {

// The one copy of the account the application works for. The account holder
// writes it; everything that needs the token, name or uid (templates, tunnel
// commands, requests) reads it here.
class CurrentUser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<User> &user() const { return m_user; }
    bool has() const { return m_user.has_value(); }
    // Empty without a user.
    QString token() const { return m_user ? m_user->token : QString(); }
    QString name() const { return m_user ? m_user->name.value_or(QString()) : QString(); }
    QString uid() const { return m_user ? m_user->uid.value_or(QString()) : QString(); }

    void set(std::optional<User> user);

Q_SIGNALS:
    void changed();

private:
    std::optional<User> m_user;
};

} // namespace vesk

#pragma once
#include "app/foundation/user.h"

#include <chrono>

namespace vesk::test {

// A signed-in user of an audience type whose plan runs another hour, as the
// account holder takes it (uid 42, name a@b.c).
inline User signedInUser(const QString &type, const QString &token = QStringLiteral("tok"), bool admin = false) {
    User u;
    u.data = {{QStringLiteral("status"), QStringLiteral("ok")}};
    u.uid = QStringLiteral("42");
    u.name = QStringLiteral("a@b.c");
    u.token = token;
    u.type = type;
    u.endTime = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now() + std::chrono::hours(1));
    if (admin) u.roles.insert(QStringLiteral("admin"));
    return u;
}

} // namespace vesk::test

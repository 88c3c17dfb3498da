#pragma once
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vesk {

// The orders of an account, held by the feature that sells them. A sign-in
// awaits their load before it lets go of its loading state, so this is a
// request, not an announcement.
class AccessLoader {
public:
    virtual ~AccessLoader() = default;
    // Loads the orders of the token; nothing while a load runs.
    virtual QCoro::Task<> loadAccesses(std::optional<QString> token) = 0;
};

} // namespace vesk

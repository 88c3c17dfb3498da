/*
 * Replaces the account as a whole and emits changed() afterwards, even when the new one is equal.
 */
#include "app/foundation/currentuser.h"

namespace vesk {

void CurrentUser::set(std::optional<User> user) {
    m_user = std::move(user);
    emit changed();
}

} // namespace vesk

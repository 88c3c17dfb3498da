/*
 * Turns a caught failure into the text it carries, if it has one, and recognises by exact
 * comparison the server texts that end a session.
 */
#include "app/account/accounterrors.h"

#include "app/backend/apierror.h"

namespace vesk {

std::optional<QString> errorMessageOf(std::exception_ptr error) {
    if (!error) return std::nullopt;
    try {
        // Rethrowing lets the catch clauses choose by the exception's type.
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        return e.message();
    } catch (const MessageError &e) {
        return e.message();
    } catch (...) {
        return std::nullopt;
    }
}

bool endsSession(const QString &message) {
    return message == QLatin1String("invalid token") || message == QLatin1String("invalid user");
}

} // namespace vesk

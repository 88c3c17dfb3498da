/*
 * Turns an error's kind into a fixed prefix followed by its text; the unknown kind drops the text
 * entirely.
 */
#include "runner/xpcerror.h"

namespace vesk {

QString XPCError::errorDescription() const {
    switch (m_kind) {
    case Kind::helperInstallation: return QStringLiteral("Helper installation error. ") + m_text;
    case Kind::helperConnection: return QStringLiteral("Helper connection error. ") + m_text;
    case Kind::unknown: break;
    }
    return QStringLiteral("Unknown error");
}

} // namespace vesk

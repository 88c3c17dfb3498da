#include "app/backend/apierror.h"

#include <QVariantMap>
#include <stdexcept>

namespace vesk {

ApiError::ApiError(const QVariant &error) {
    const QVariantMap map = error.toMap();
    auto text = [&](const char *key) -> std::optional<QString> {
        const QVariant v = map.value(QLatin1String(key));
        if (!v.isValid() || v.isNull()) return std::nullopt;
        if (v.typeId() != QMetaType::QString) throw std::invalid_argument(std::string("error field is not text: ") + key);
        return v.toString();
    };
    const auto message = text("message");
    // The backend client gives every error map it returns a message; a map
    // from elsewhere without one names the generic failure by its key.
    m_message = message ? *message : QStringLiteral("error_503");
    m_reason = text("reason");
    m_what = toString().toUtf8();
}

QString ApiError::toString() const {
    QString out = QStringLiteral("ApiException: ");
    if (m_reason) out += *m_reason + QStringLiteral(" -> ");
    return out + m_message;
}

} // namespace vesk

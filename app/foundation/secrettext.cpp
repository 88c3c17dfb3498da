#include "app/foundation/secrettext.h"

#include "app/foundation/replacematches.h"

#include <QRegularExpression>

namespace vesk {

namespace {

// Query items: an address's "?" or "&" (or ";") part up to a space, a quote,
// a bracket or a comma.
const QString kItem = QStringLiteral("[^\\s\"'<>(),?&;#]*");

// Keeps "cmd=..." of a query; every other item goes.
QString queryReplacement(const QString &query) {
    static const QRegularExpression cmd(QStringLiteral("(?:^|[?&;])(cmd=") + kItem + QStringLiteral(")"));
    const QRegularExpressionMatch m = cmd.match(query);
    return m.hasMatch() ? QStringLiteral("?") + m.captured(1) : QString();
}

} // namespace

QString withoutSecrets(const QString &text) {
    if (text.isEmpty()) return text;
    QString out = text;
    // "name=value" of a secret anywhere: in a query, a form body or prose.
    static const QRegularExpression secret(
        QStringLiteral("\\b((?:access_|refresh_|id_)?token|tid|password|passwd|pwd|pass|code|otp|captcha|sign|signature|sig|"
                       "key|api_?key|secret|auth|authorization|session|cookie)(\\s*[=:]\\s*)(\"[^\"]*\"|'[^']*'|")
                           + kItem + QStringLiteral(")"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(secret, QStringLiteral("\\1\\2[hidden]"));
    // The query and fragment of an address, with or without its scheme and host.
    static const QRegularExpression query(QStringLiteral("\\?(?:") + kItem + QStringLiteral("(?:[&;]") + kItem +
                                          QStringLiteral(")*)(?:#\\S*)?"));
    return replaceMatches(out, query, [](const QRegularExpressionMatch &m) {
        // A lone "?" of prose ("what?") has no item after it.
        const QString whole = m.captured();
        return whole.contains(QLatin1Char('=')) ? queryReplacement(whole) : whole;
    });
}

} // namespace vesk

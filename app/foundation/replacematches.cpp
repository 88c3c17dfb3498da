/*
 * Builds the result in one pass, alternating the untouched gap before each match with its
 * replacement.
 */
#include "app/foundation/replacematches.h"

namespace vesk {

QString replaceMatches(const QString &text, const QRegularExpression &pattern,
                       const std::function<QString(const QRegularExpressionMatch &)> &replacement) {
    QString out;
    qsizetype last = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += replacement(m);
        last = m.capturedEnd();
    }
    // Appends the text after the last match, or the whole text when nothing matched.
    out += QStringView(text).mid(last);
    return out;
}

} // namespace vesk

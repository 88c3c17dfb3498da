/*
 * Turns copied text into key and value pairs. The whole text is percent-decoded first, then any
 * address in front is cut off and the rest is split, so an escaped "&" or "=" separates just like
 * a plain one. Text that does not decode is parsed as it stands.
 */
#include "app/foundation/clipboardattribution.h"

#include <QStringDecoder>

namespace vesk {

namespace {
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// The characters a regular expression's \s matches.
bool isWhiteSpace(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }
} // namespace

std::optional<QString> decodeUriComponent(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != QLatin1Char('%')) {
            out.append(text[i]);
            ++i;
            continue;
        }
        // A run of escapes is one UTF-8 byte sequence.
        QByteArray bytes;
        // The bytes are gathered before decoding because one character may take several escapes:
        // "%C3%A9" is the two bytes of a single "é", and neither is valid alone.
        while (i < text.size() && text[i] == QLatin1Char('%')) {
            // Both digits must lie inside the text, so a final "%4" is malformed.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            bytes.append(char(hi * 16 + lo));
            i += 3;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(bytes);
        if (decoder.hasError()) return std::nullopt;
        out.append(decoded);
    }
    return out;
}

QList<QPair<QString, QString>> parseClipboardLaunchParameters(const QString &clipboardText) {
    QString text = decodeUriComponent(clipboardText).value_or(clipboardText);
    // Repeats while a "?" precedes the first "=": "x?y?k=1" becomes "y?k=1", then "k=1". In
    // "k=a?b" the "?" belongs to the value and stays. Each round shortens the text, so the loop
    // ends.
    while (!text.isEmpty()) {
        const qsizetype question = text.indexOf(QLatin1Char('?'));
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (question >= 0 && (equals < 0 || question < equals))
            text = text.mid(question + 1);
        else
            break;
    }
    QList<QPair<QString, QString>> pairs;
    if (text.isEmpty()) return pairs;
    for (const QString &rawPart : text.split(QLatin1Char('&'))) {
        QString part;
        for (QChar c : rawPart)
            if (!isWhiteSpace(c)) part.append(c);
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        // Covers both no "=" (-1) and an empty key (0). Only the first "=" splits, so "a=b=c"
        // gives "a" and "b=c", and "k=" gives an empty value.
        if (equals < 1) continue;
        pairs.append({part.left(equals), part.mid(equals + 1)});
    }
    return pairs;
}

} // namespace vesk

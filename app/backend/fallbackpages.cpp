// Fallback pages: public pages that carry the backend hosts enciphered between
// two markers.
#include "app/backend/fallbackpages.h"

#include "app/foundation/securecipher.h"

#include <QTextDocument>
#include <QUrl>

namespace vesk {

namespace {

bool isHex(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool isBase64Char(QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('/') ||
           c == QLatin1Char('=');
}


} // namespace

// The prefix test is case-sensitive, and even a lone trailing slash counts as a path and fails,
// while a port passes.
bool isHttpsHost(const QString &text) {
    if (!text.startsWith(QLatin1String("https://"))) return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
           (url.path().isEmpty());
}

QString fallbackPageStartMarker() { return QString::fromLatin1(QByteArray("qorneedle").toBase64()); }

QString fallbackPageEndMarker() {
    // Ten bytes encode to 14 characters plus two of padding. Leaving the padding out lets the
    // marker match with or without it; the start marker's nine bytes need none.
    return QString::fromLatin1(QByteArray("/qorneedle").toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

QStringList extractMarkedBlocks(const QString &page) {
    const QString start = fallbackPageStartMarker();
    const QString end = fallbackPageEndMarker();
    QStringList out;
    qsizetype from = 0;
    while (true) {
        const qsizetype s = page.indexOf(start, from);
        if (s < 0) break;
        const qsizetype inner = s + start.size();
        const qsizetype e = page.indexOf(end, inner);
        // A start marker with no end after it yields no block and finishes the scan.
        if (e < 0) break;
        out << page.mid(inner, e - inner);
        from = e + end.size();
    }
    return out;
}

QString cleanMarkedBlock(const QString &block) {
    QTextDocument doc;
    doc.setHtml(block);
    const QString text = doc.toPlainText();
    QString unescaped;
    unescaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The bound i + 5 keeps all four hex digits inside the text; a shorter or malformed escape
        // is copied as it stands.
        if (text.at(i) == QLatin1Char('\\') && i + 5 < text.size() && text.at(i + 1) == QLatin1Char('u') &&
            isHex(text.at(i + 2)) && isHex(text.at(i + 3)) && isHex(text.at(i + 4)) && isHex(text.at(i + 5))) {
            unescaped += QChar(text.mid(i + 2, 4).toUShort(nullptr, 16));
            // Together with the loop's own increment this skips the six characters of the escape.
            i += 5;
            continue;
        }
        unescaped += text.at(i);
    }
    QString out;
    for (const QChar c : unescaped)
        if (isBase64Char(c)) out += c;
    return out;
}

QStringList fallbackPageHosts(const QString &page, const QByteArray &appKey) {
    QStringList hosts;
    for (const QString &block : extractMarkedBlocks(page)) {
        const QString plain = decryptSecureTextWithKey(cleanMarkedBlock(block), appKey, std::nullopt);
        // An empty text splits into one empty piece, which isHttpsHost rejects. The list is shared
        // by all blocks, so a host repeated in a later block is dropped too.
        for (const QString &piece : plain.split(QLatin1Char('|'))) {
            if (hosts.contains(piece)) continue;
            if (!isHttpsHost(piece)) continue;
            hosts << piece;
        }
    }
    return hosts;
}

} // namespace vesk

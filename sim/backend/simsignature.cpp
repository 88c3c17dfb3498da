/*
 * Recomputes the MD5 digest of a request and compares it with the one the request carries. A GET
 * is checked over its raw target text, a POST over its fields in key order, written out as JSON or
 * as joined pairs. simSortedJson gives equal values one fixed text, without which the digests
 * could not agree. The caller supplies the substitution table and, for a POST, the version.
 */
#include "sim/backend/simsignature.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QStringList>

namespace vesk::sim {

QString simSubstitute(QString text, const QString &table) {
    const QString from = QStringLiteral("&0123456789");
    // The replacements run one after another over the whole text, so a character put in early can
    // be replaced again. With a table starting "0x", "a&b" becomes "a0b" and then "axb". A single
    // pass would give another digest. Characters beyond the table's length stay as they are.
    for (int i = 0; i < from.size() && i < table.size(); ++i) text.replace(from.at(i), table.at(i));
    return text;
}

QString simMd5(const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool verifyGetSignature(const QString &target, const QString &table) {
    // The last "sign=" is taken, and a position below 1 leaves no room for the separator read
    // next.
    const qsizetype at = target.lastIndexOf(QStringLiteral("sign="));
    if (at < 1) return false;
    const QChar sep = target.at(at - 1);
    if (sep != QLatin1Char('&') && sep != QLatin1Char('?')) return false;
    // The separator before "sign=" is not signed: for "/a?timestamp=5&sign=..." the digest covers
    // "/a?timestamp=5".
    const QString signedPart = target.left(at - 1);
    const QString digest = target.mid(at + 5);
    if (!signedPart.contains(QStringLiteral("timestamp="))) return false;
    // The digest runs to the end of the target, so a parameter after it breaks the length of 32.
    // The comparison is with lower-case hex.
    return digest.size() == 32 && simMd5(simSubstitute(signedPart, table)) == digest;
}

namespace {
// Escapes quotes, backslashes and control characters only. Slashes and non-ASCII letters pass
// unchanged, since a different escape would change the digest.
QString quote(const QString &s) {
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == QLatin1Char('"')) out += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\\')) out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r')) out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t')) out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\b')) out += QStringLiteral("\\b");
        else if (c == QLatin1Char('\f')) out += QStringLiteral("\\f");
        else if (c.unicode() < 0x20) out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else out += c;
    }
    return out + QLatin1Char('"');
}

// Only a string at the top level loses its quotes; one inside an array or object keeps them
// through simSortedJson.
QString plain(const QJsonValue &v) {
    if (v.isString()) return v.toString();
    if (v.isNull() || v.isUndefined()) return QStringLiteral("null");
    return simSortedJson(v);
}
} // namespace

QString simSortedJson(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const QVariant v = value.toVariant();
        // Integers are printed from their 64-bit form, as a double would round values above 2 to
        // the power 53.
        if (v.typeId() == QMetaType::LongLong) return QString::number(v.toLongLong());
        const double d = value.toDouble();
        // A whole number held as a double prints without a fraction, so 3.0 gives "3", while 0.5
        // stays "0.5".
        if (d == double(qint64(d))) return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::String: return quote(value.toString());
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue &item : value.toArray()) parts << simSortedJson(item);
        return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        const QJsonObject o = value.toObject();
        QStringList parts;
        for (auto it = o.begin(); it != o.end(); ++it) parts << quote(it.key()) + QLatin1Char(':') + simSortedJson(it.value());
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    default: return QStringLiteral("null");
    }
}

bool verifyPostSignature(const QJsonObject &body, int version, const QString &table) {
    const QString digest = body.value(QStringLiteral("sign")).toString();
    if (digest.size() != 32 || !body.contains(QStringLiteral("timestamp"))) return false;
    // The digest cannot cover itself, so "sign" is taken out of a copy before the text is built.
    QJsonObject fields = body; // QJsonObject keeps its keys sorted
    fields.remove(QStringLiteral("sign"));
    if (version <= 2) return simMd5(simSubstitute(simSortedJson(fields), table)) == digest;
    QString joined;
    // Nothing separates the pairs: a = 1 and timestamp = 5 give "a=1timestamp=5".
    for (auto it = fields.begin(); it != fields.end(); ++it) joined += it.key() + QLatin1Char('=') + plain(it.value());
    return simMd5(joined) == digest;
}

} // namespace vesk::sim

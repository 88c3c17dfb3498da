/*
 * Turns values into compact JSON text and holds the key order that text depends on. An OrderedMap
 * is a plain list of pairs searched from the front, so order comes from the list itself and
 * lookups take linear time. toCompactJson starts an empty string and hands it to write, which
 * appends to it and calls itself for nested values. Qt's own JSON types are first turned into
 * variants and sent through the same function, so quoting and number rules are the same at every
 * depth.
 */
#include "app/foundation/orderedjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace vesk {

// Goes through insert, so a repeated key keeps its first place and takes its last value: a=1, b=2,
// a=3 is written as {"a":3,"b":2}.
OrderedMap::OrderedMap(std::initializer_list<std::pair<QString, QVariant>> entries) {
    for (const auto &e : entries) insert(e.first, e.second);
}

void OrderedMap::insert(const QString &key, const QVariant &value) {
    // Keys stay unique because a new pair is appended only after the whole list was searched;
    // value and remove rely on this.
    for (auto &e : m_entries) {
        if (e.first == key) {
            e.second = value;
            return;
        }
    }
    m_entries.append({key, value});
}

bool OrderedMap::contains(const QString &key) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const auto &e) { return e.first == key; });
}

QVariant OrderedMap::value(const QString &key, const QVariant &fallback) const {
    for (const auto &e : m_entries)
        if (e.first == key) return e.second;
    return fallback;
}

void OrderedMap::remove(const QString &key) {
    m_entries.removeIf([&](const auto &e) { return e.first == key; });
}

// Sorts a copy and leaves this map as it was. Only this level is sorted: an OrderedMap held as a
// value keeps its own order.
OrderedMap OrderedMap::sortedByKey() const {
    OrderedMap out = *this;
    std::stable_sort(out.m_entries.begin(), out.m_entries.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    return out;
}

// The insertion order is lost here, and nested OrderedMap values are passed on unconverted.
QVariantMap OrderedMap::toVariantMap() const {
    QVariantMap out;
    for (const auto &e : m_entries) out.insert(e.first, e.second);
    return out;
}

QString jsonQuote(const QString &text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            if (u < 0x20)
                out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

namespace {

// The bound is 2^53, below which a double holds each whole number exactly and the cast to qint64
// can't overflow. 3.0 gives 3, and 0.1 goes on to the last line, which picks the fewest digits
// that read back as the same double.
QString numberText(double d) {
    // Whole numbers are written without a fraction and never in exponent form.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.007199254740992e15)
        return QString::number(qint64(d));
    // JSON has no form for infinity or NaN.
    if (!std::isfinite(d)) return QStringLiteral("null");
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// Declared early because write and writeJsonValue call each other.
void write(const QVariant &v, QString &out);

void writeJsonValue(const QJsonValue &v, QString &out) {
    switch (v.type()) {
    case QJsonValue::Object: write(v.toObject().toVariantMap(), out); break;
    case QJsonValue::Array: write(v.toArray().toVariantList(), out); break;
    default: write(v.toVariant(), out);
    }
}

void write(const QVariant &v, QString &out) {
    if (!v.isValid() || v.isNull()) {
        // A null QString inside a QVariant is still a text.
        if (v.typeId() == QMetaType::QString) {
            out += QLatin1String("\"\"");
            return;
        }
        out += QLatin1String("null");
        return;
    }
    const int type = v.typeId();
    // The id of a type declared with Q_DECLARE_METATYPE is assigned at run time, so it can't be a
    // case label and is compared before the switch.
    if (type == qMetaTypeId<OrderedMap>()) {
        const OrderedMap m = v.value<OrderedMap>();
        out += QLatin1Char('{');
        bool first = true;
        for (const auto &e : m.entries()) {
            if (!first) out += QLatin1Char(',');
            first = false;
            out += jsonQuote(e.first);
            out += QLatin1Char(':');
            write(e.second, out);
        }
        out += QLatin1Char('}');
        return;
    }
    switch (type) {
    case QMetaType::Bool: out += v.toBool() ? QLatin1String("true") : QLatin1String("false"); return;
    // Integers are printed from 64-bit values and never pass through a double, so digits beyond
    // 2^53 survive.
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long: out += QString::number(v.toLongLong()); return;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong: out += QString::number(v.toULongLong()); return;
    case QMetaType::Double:
    case QMetaType::Float: out += numberText(v.toDouble()); return;
    case QMetaType::QVariantMap: {
        const QVariantMap m = v.toMap();
        out += QLatin1Char('{');
        bool first = true;
        for (auto it = m.begin(); it != m.end(); ++it) {
            if (!first) out += QLatin1Char(',');
            first = false;
            out += jsonQuote(it.key());
            out += QLatin1Char(':');
            write(it.value(), out);
        }
        out += QLatin1Char('}');
        return;
    }
    case QMetaType::QVariantList:
    // toList turns a string list into a list of variants, so both kinds share one loop.
    case QMetaType::QStringList: {
        const QVariantList l = v.toList();
        out += QLatin1Char('[');
        for (qsizetype i = 0; i < l.size(); ++i) {
            if (i) out += QLatin1Char(',');
            write(l.at(i), out);
        }
        out += QLatin1Char(']');
        return;
    }
    case QMetaType::QJsonValue: writeJsonValue(v.toJsonValue(), out); return;
    case QMetaType::QJsonObject: write(v.toJsonObject().toVariantMap(), out); return;
    case QMetaType::QJsonArray: write(v.toJsonArray().toVariantList(), out); return;
    case QMetaType::Nullptr: out += QLatin1String("null"); return;
    // Plain strings end here, as do types without a case of their own, which are written as their
    // quoted text form.
    default: out += jsonQuote(v.toString());
    }
}

} // namespace

QString toCompactJson(const QVariant &value) {
    QString out;
    write(value, out);
    return out;
}

} // namespace vesk

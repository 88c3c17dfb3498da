#include "app/tunnel/orderedjson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vesk {

namespace {
// QJsonDocument writes only arrays and objects: write the value inside a
// one-element array and take the brackets off.
QByteArray writeValue(const QJsonValue &value) {
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}
} // namespace

QByteArray OrderedJsonObject::toJson() const {
    QByteArray out = "{";
    bool first = true;
    for (const Item &item : m_items) {
        if (!first) out += ',';
        first = false;
        out += writeValue(QJsonValue(item.key));
        out += ':';
        out += item.raw.isNull() ? writeValue(item.value) : item.raw;
    }
    out += '}';
    return out;
}

} // namespace vesk

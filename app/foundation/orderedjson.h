#pragma once
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <utility>

namespace vesk {

// A JSON object that keeps its keys in insertion order. Request bodies are
// signed over their exact text, and QJsonObject/QVariantMap sort their keys.
class OrderedMap {
public:
    OrderedMap() = default;
    OrderedMap(std::initializer_list<std::pair<QString, QVariant>> entries);

    // Replacing an existing key keeps its position.
    void insert(const QString &key, const QVariant &value);
    bool contains(const QString &key) const;
    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    void remove(const QString &key);
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    const QList<std::pair<QString, QVariant>> &entries() const { return m_entries; }

    // Entries sorted by key in ascending UTF-16 code-unit order.
    OrderedMap sortedByKey() const;
    QVariantMap toVariantMap() const;

    bool operator==(const OrderedMap &other) const { return m_entries == other.m_entries; }

private:
    QList<std::pair<QString, QVariant>> m_entries;
};

// Compact JSON text: no spaces; OrderedMap keys in their order, QVariantMap keys
// sorted; only '"', '\\' and control characters below U+0020 are escaped.
QString toCompactJson(const QVariant &value);
// The quoted, escaped form of one string.
QString jsonQuote(const QString &text);

} // namespace vesk

Q_DECLARE_METATYPE(vesk::OrderedMap)

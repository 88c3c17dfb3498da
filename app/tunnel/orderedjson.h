#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <vector>

namespace vesk {

// A JSON object written with its keys in the order they were added
// (QJsonObject sorts them).
class OrderedJsonObject {
public:
    void add(const QString &key, const QJsonValue &value) { m_items.push_back({key, value, {}}); }
    // A value that is already JSON text, such as a nested ordered object.
    void addRaw(const QString &key, const QByteArray &json) { m_items.push_back({key, {}, json}); }
    QByteArray toJson() const;

private:
    struct Item {
        QString key;
        QJsonValue value;
        QByteArray raw;
    };
    std::vector<Item> m_items;
};

} // namespace vesk

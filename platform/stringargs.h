/*
 * Stores string pairs in a vector and finds keys by scanning from the front, so insertion order
 * survives. Entries are added or changed only through insert, which keeps each key unique.
 */
#pragma once
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace vesk {

// A string-to-string map that keeps insertion order: channel arguments are
// compared and forwarded in the order the sender wrote them.
class StringArgs {
public:
    StringArgs() = default;
    // Goes through insert, so a key repeated in the list keeps its first place and takes its last
    // value.
    StringArgs(std::initializer_list<std::pair<QString, QString>> init) {
        for (const auto &kv : init) insert(kv.first, kv.second);
    }

    void insert(const QString &key, const QString &value) {
        for (auto &kv : m_items) {
            // Overwrites in place: inserting a=1, b=2, a=3 leaves a=3, b=2.
            if (kv.first == key) { kv.second = value; return; }
        }
        m_items.emplace_back(key, value);
    }
    bool contains(const QString &key) const {
        for (const auto &kv : m_items) if (kv.first == key) return true;
        return false;
    }
    QString value(const QString &key, const QString &fallback = {}) const {
        for (const auto &kv : m_items) if (kv.first == key) return kv.second;
        return fallback;
    }
    QStringList keys() const {
        QStringList out;
        for (const auto &kv : m_items) out << kv.first;
        return out;
    }
    bool isEmpty() const { return m_items.empty(); }
    std::size_t size() const { return m_items.size(); }
    const std::vector<std::pair<QString, QString>> &items() const { return m_items; }
    // Order counts: a=1, b=2 differs from b=2, a=1.
    bool operator==(const StringArgs &other) const { return m_items == other.m_items; }

private:
    std::vector<std::pair<QString, QString>> m_items;
};

} // namespace vesk

/*
 * Builds a Qt resource in memory with the given paths as empty files and keeps it registered while
 * a TestAssets object lives. The paths become a tree of entries, the tree is laid out as bytes,
 * and Qt gets a pointer to them. Qt does not copy those bytes, so m_data must not change between
 * the constructor and the destructor.
 */
#include "testassets.h"

#include <QDataStream>
#include <QHashFunctions>
#include <QIODevice>
#include <QLocale>
#include <QResource>

#include <algorithm>
#include <vector>

namespace vesk::test {

namespace {

// Children are indices and not pointers, because the entry vector grows and may move while the
// tree is built.
struct Entry {
    QString name;
    bool directory = true;
    std::vector<int> children; // entry indices
};

// Qt's resource data, format version 1: a header, then the tree (one
// 14-byte record per entry, the children of a directory next to each other
// and ordered by the hash of their names), the file contents and the names.
QByteArray resourceData(const QStringList &paths) {
    std::vector<Entry> entries(1); // the root
    for (const QString &path : paths) {
        int at = 0;
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            // Known directories are reused: "a/b.png" and "a/c.png" give one entry "a" with two
            // children.
            const auto &children = entries[size_t(at)].children;
            const auto found = std::find_if(children.begin(), children.end(),
                                            [&](int c) { return entries[size_t(c)].name == parts[i]; });
            if (found != children.end()) {
                at = *found;
                continue;
            }
            // Only the last part of a path is a file. The push may move the entries, so the
            // children reference above is not used after it and the parent is looked up again by
            // index.
            entries.push_back(Entry{parts[i], i + 1 < parts.size(), {}});
            const int added = int(entries.size()) - 1;
            entries[size_t(at)].children.push_back(added);
            at = added;
        }
    }

    // Breadth first, so that every directory's children get consecutive records.
    std::vector<int> order{0};
    std::vector<int> firstChild(entries.size(), 0);
    for (size_t i = 0; i < order.size(); ++i) {
        std::vector<int> children = entries[size_t(order[i])].children;
        // Qt searches a directory by halving on the name hash, so it would miss children in any
        // other order.
        std::stable_sort(children.begin(), children.end(),
                         [&](int a, int b) { return qt_hash(entries[size_t(a)].name) < qt_hash(entries[size_t(b)].name); });
        // The size before the insert is the record number of the first child. With two children
        // under the root, the root gets 1, and the next directory's children start at 3.
        firstChild[size_t(order[i])] = int(order.size());
        order.insert(order.end(), children.begin(), children.end());
    }

    QByteArray names;
    std::vector<quint32> nameOffset(entries.size(), 0);
    {
        QDataStream out(&names, QIODevice::WriteOnly); // big-endian
        for (size_t e = 1; e < entries.size(); ++e) {
            // Each name takes 2 bytes of length, 4 of hash and 2 per UTF-16 unit: "jp.png" needs
            // 18.
            nameOffset[e] = quint32(names.size());
            out << quint16(entries[e].name.size()) << quint32(qt_hash(entries[e].name));
            for (const QChar c : entries[e].name) out << quint16(c.unicode());
        }
    }
    QByteArray contents;
    {
        QDataStream out(&contents, QIODevice::WriteOnly);
        out << quint32(0); // one empty file that every file entry points at
    }
    QByteArray tree;
    {
        QDataStream out(&tree, QIODevice::WriteOnly);
        for (const int e : order) {
            const Entry &entry = entries[size_t(e)];
            out << nameOffset[size_t(e)];
            if (entry.directory) {
                // Both branches write ten bytes after the name offset, which keeps every record at
                // 14 and lets Qt reach one by its number.
                out << quint16(0x02) << quint32(entry.children.size()) << quint32(firstChild[size_t(e)]);
            } else {
                out << quint16(0) << quint16(QLocale::AnyTerritory) << quint16(QLocale::C) << quint32(0);
            }
        }
    }

    // Four bytes of "qres" and four 32-bit values: 4 + 16 = 20. The offsets count from the start
    // of the data, so the parts must be appended in the order used here.
    constexpr quint32 kHeaderSize = 20;
    const quint32 treeAt = kHeaderSize;
    const quint32 contentsAt = treeAt + quint32(tree.size());
    const quint32 namesAt = contentsAt + quint32(contents.size());
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        out.writeRawData("qres", 4);
        out << quint32(1) << treeAt << contentsAt << namesAt;
    }
    data += tree;
    data += contents;
    data += names;
    return data;
}

} // namespace

TestAssets::TestAssets(const QStringList &paths) : m_data(resourceData(paths)) {
    m_registered = QResource::registerResource(reinterpret_cast<const uchar *>(m_data.constData()));
}

TestAssets::~TestAssets() {
    // Qt finds the registration by its pointer, so this has to be the one given when registering.
    if (m_registered) QResource::unregisterResource(reinterpret_cast<const uchar *>(m_data.constData()));
}

} // namespace vesk::test

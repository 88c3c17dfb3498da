/*
 * Serves the contact tiles to the view as a flat, read-only list whose content is only ever
 * exchanged as a whole.
 */
#include "app/content/contacttiles.h"

namespace vesk {

int ContactTiles::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_tiles.size()); }

QVariant ContactTiles::data(const QModelIndex &index, int role) const {
    // A valid index has no negative row, so only the upper end needs its own check.
    if (!index.isValid() || index.row() >= m_tiles.size()) return {};
    const ContactTile &t = m_tiles.at(index.row());
    switch (role) {
    case TitleRole: return t.title;
    case CodePointRole: return t.codePoint;
    case MirroredRole: return t.mirrored;
    case ColorRole: return t.color;
    case FontSizeRole: return t.fontSize;
    case TappableRole: return t.tappable;
    default: return {};
    }
}

QHash<int, QByteArray> ContactTiles::roleNames() const {
    // Delegates bind to these names, so renaming one breaks the view without a compile error.
    return {{TitleRole, "title"},   {CodePointRole, "codePoint"}, {MirroredRole, "mirrored"},
            {ColorRole, "tileColor"}, {FontSizeRole, "fontSize"},   {TappableRole, "tappable"}};
}

void ContactTiles::reset(QList<ContactTile> tiles) {
    beginResetModel();
    m_tiles = std::move(tiles);
    endResetModel();
}

} // namespace vesk

#pragma once
#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// One tile of the contact screen, as the view draws it.
struct ContactTile {
    QString title;    // translated and filled
    int codePoint = 0; // Material Icons glyph; 0: none
    bool mirrored = false;
    QColor color;
    double fontSize = 16;
    QString route;
    bool tappable = true;
};

// The contact screen's tiles, in menu order.
class ContactTiles : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The contact screen keeps its tiles.")
public:
    enum Role { TitleRole = Qt::UserRole + 1, CodePointRole, MirroredRole, ColorRole, FontSizeRole, TappableRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(QList<ContactTile> tiles);
    const QList<ContactTile> &tiles() const { return m_tiles; }

private:
    QList<ContactTile> m_tiles;
};

} // namespace vesk

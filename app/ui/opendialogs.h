#pragma once
#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// The open dialogs, topmost last, as the view lists them: "dialogId" and
// "dialog", the description the dialog was opened with (title, messages,
// icon, buttons ...). A dialog's row stays as it was opened until it closes;
// what the view changes inside it (a ticked box) stays in the view.
class OpenDialogs : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The dialog service keeps the open dialogs.")
public:
    enum Role { DialogIdRole = Qt::UserRole + 1, DialogRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QList<int> ids() const;
    void append(int id, const QVariantMap &dialog);
    // Nothing when the id is not open.
    void remove(int id);

private:
    struct Row {
        int id;
        QVariantMap dialog;
    };
    QList<Row> m_rows;
};

} // namespace vesk

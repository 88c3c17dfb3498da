/*
 * Keeps the rows of a flat list model in one list, which append extends at the end and remove
 * shortens by id. Both wrap the change in the model's begin and end calls so that attached views
 * follow it.
 */
#include "app/ui/opendialogs.h"

#include <algorithm>

namespace vesk {

int OpenDialogs::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant OpenDialogs::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case DialogIdRole: return row.id;
    case DialogRole: return row.dialog;
    default: return {};
    }
}

QHash<int, QByteArray> OpenDialogs::roleNames() const { return {{DialogIdRole, "dialogId"}, {DialogRole, "dialog"}}; }

QList<int> OpenDialogs::ids() const {
    QList<int> out;
    for (const Row &row : m_rows) out << row.id;
    return out;
}

void OpenDialogs::append(int id, const QVariantMap &dialog) {
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append(Row{id, dialog});
    endInsertRows();
}

void OpenDialogs::remove(int id) {
    const auto it = std::find_if(m_rows.cbegin(), m_rows.cend(), [id](const Row &row) { return row.id == id; });
    if (it == m_rows.cend()) return;
    // The position must be known before the erase, as beginRemoveRows announces it first: with ids
    // 4, 7, 9, removing 7 gives 1.
    const int at = int(it - m_rows.cbegin());
    beginRemoveRows({}, at, at);
    m_rows.removeAt(at);
    endRemoveRows();
}

} // namespace vesk

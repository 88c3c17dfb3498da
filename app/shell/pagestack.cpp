/*
 * A list model over the router's page pointers, with the top page in the last row. Each change is
 * wrapped in the matching begin and end calls so that attached views stay in step. Pages taken off
 * are returned, not deleted.
 */
#include "app/shell/pagestack.h"

#include "app/shell/routepage.h"

namespace vesk {

int PageStack::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_pages.size()); }

QVariant PageStack::data(const QModelIndex &index, int role) const {
    if (role != RoutePageRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return QVariant::fromValue(m_pages.at(index.row()));
}

QHash<int, QByteArray> PageStack::roleNames() const { return {{RoutePageRole, "routePage"}}; }

QList<RoutePage *> PageStack::reset(const QList<RoutePage *> &pages) {
    beginResetModel();
    QList<RoutePage *> old = std::exchange(m_pages, pages);
    endResetModel();
    // Swapping two pages for two others resets the model but leaves the count unchanged, so no
    // countChanged is sent.
    if (old.size() != m_pages.size()) emit countChanged();
    return old;
}

void PageStack::push(RoutePage *page) {
    beginInsertRows({}, int(m_pages.size()), int(m_pages.size()));
    m_pages << page;
    endInsertRows();
    emit countChanged();
}

RoutePage *PageStack::replaceTop(RoutePage *page) {
    // A removal and an insertion, so that the view builds a new page rather
    // than handing the old one a different route.
    RoutePage *old = pop();
    push(page);
    return old;
}

RoutePage *PageStack::pop() {
    if (m_pages.isEmpty()) return nullptr;
    // Taken before the removal: with three pages, row 2 goes.
    const int last = int(m_pages.size()) - 1;
    beginRemoveRows({}, last, last);
    RoutePage *old = m_pages.takeLast();
    endRemoveRows();
    emit countChanged();
    return old;
}

} // namespace vesk

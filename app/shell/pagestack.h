#pragma once
#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace vesk {

class RoutePage;

// The router's pages, bottom first, as the view lists them: one role,
// "routePage". Only the router changes it.
class PageStack : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The router keeps the page stack.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { RoutePageRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_pages.size()); }
    const QList<RoutePage *> &pages() const { return m_pages; }
    RoutePage *top() const { return m_pages.isEmpty() ? nullptr : m_pages.last(); }

    // Each hands back the pages it took off, for the router to release.
    QList<RoutePage *> reset(const QList<RoutePage *> &pages);
    void push(RoutePage *page);
    RoutePage *replaceTop(RoutePage *page);
    RoutePage *pop();

Q_SIGNALS:
    void countChanged();

private:
    QList<RoutePage *> m_pages;
};

} // namespace vesk

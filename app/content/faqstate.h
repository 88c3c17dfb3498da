#pragma once
#include "app/content/contentscreendeps.h"
#include "app/foundation/faqcategories.h"
#include "app/foundation/taskscope.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesk {

// The FAQ page ("faq"): the categories of the current language with their
// questions, which open and close; link buttons under an answer; the link to
// more help; and, for an empty list, a refresh. Opened with a title, it
// opens the question of that title, or with `contain` every question whose
// title holds it.
class FaqState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The faq route builds its state.")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool moreLinkShown READ moreLinkShown NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // Each category: "name" and "items", each item "title", "content",
    // "expanded" and "links" (the button labels).
    Q_PROPERTY(QVariantList categories READ categories NOTIFY changed)
public:
    FaqState(ContentScreenDeps deps, std::optional<QString> title, bool contain, QObject *parent = nullptr);

    bool loading() const { return m_refreshes > 0; }
    bool moreLinkShown() const;
    bool empty() const { return m_shown.isEmpty(); }
    QVariantList categories() const;
    const FaqCategories &shown() const { return m_shown; }

    // Opening or closing a question keeps the state in the shared list.
    Q_INVOKABLE void setExpanded(int category, int item, bool expanded);
    Q_INVOKABLE void openLink(int category, int item, int link);
    Q_INVOKABLE void openMore();
    // The "refresh" button of an empty list: fetched again even when fresh.
    Q_INVOKABLE void refresh() { startRefresh(true); }

Q_SIGNALS:
    void changed();

private:
    void startRefresh(bool force);
    void rebuild();
    FaqItemPtr itemAt(int category, int item) const;

    ContentScreenDeps m_deps;
    FaqCategories m_shown; // what the page lists, the items shared with the holder
    bool m_moreLinkOk = false;
    int m_refreshes = 0;
    TaskScope m_tasks;
};

} // namespace vesk

/*
 * Presents the shared FAQ lists to the page and carries out its taps. The categories are copied
 * into m_shown, but the questions in them are pointers to the maps the list holder owns too, so an
 * "expanded" mark written here outlives the page. Construction marks the questions already held,
 * starts a fetch, and marks the list again if the fetch replaced it. The page addresses questions
 * and links by position, and those positions are checked before use.
 */
#include "app/content/faqstate.h"

#include "app/content/contentlinks.h"
#include "app/content/contentlists.h"
#include "app/content/faqfeed.h"
#include "app/foundation/configvalues.h"
#include "app/foundation/localisationcontroller.h"

namespace vesk {

namespace {
const QString kExpanded = QStringLiteral("expanded");

// The answer the application shows: its own content when it has one.
QString answerOf(const QVariantMap &item) {
    const QVariant own = item.value(QStringLiteral("field_app_content"));
    // An own content that is empty or no string falls through to "body".
    if (own.typeId() == QMetaType::QString && !own.toString().isEmpty()) return own.toString();
    return item.value(QStringLiteral("body")).toString();
}

// The link buttons: elements that are maps with a "title".
QVariantList linkLabels(const QVariantMap &item) {
    QVariantList out;
    const QVariant links = item.value(kFaqLinksKey);
    if (links.typeId() != QMetaType::QVariantList) return out;
    const QVariantList all = links.toList();
    for (int i = 0; i < all.size(); ++i) {
        const QVariantMap link = all.at(i).toMap();
        if (all.at(i).typeId() != QMetaType::QVariantMap || !link.contains(QStringLiteral("title"))) continue;
        // The index is the position in the full stored list, not among the buttons. If element 0
        // has no title, the first button carries index 1, and openLink() finds the right link with
        // it.
        out << QVariantMap{{QStringLiteral("index"), i}, {QStringLiteral("title"), link.value(QStringLiteral("title")).toString()}};
    }
    return out;
}
// Opens the questions whose title matches; without a title every question
// starts closed.
void markOpen(const FaqCategories &categories, const std::optional<QString> &title, bool contain) {
    for (const FaqCategory &category : categories) {
        for (const FaqItemPtr &item : category.items) {
            if (title && faqTitleMatches(*item, *title, contain)) item->insert(kExpanded, true);
            else item->remove(kExpanded);
        }
    }
}

// Compares the question pointers, not their texts: a list that was fetched and converted again
// counts as different even when its wording is the same, because its maps are new and carry no
// marks yet.
bool sameQuestions(const FaqCategories &a, const FaqCategories &b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).items != b.at(i).items) return false;
    return true;
}
} // namespace

FaqState::FaqState(ContentScreenDeps deps, std::optional<QString> title, bool contain, QObject *parent)
    : QObject(parent), m_deps(deps), m_tasks(deps.errors) {
    // The questions held now open as the title asks. The first list this
    // screen fetches itself is marked too: a link into a question usually
    // finds the FAQ not yet fetched in this run.
    const FaqCategories held = m_deps.lists.faq();
    markOpen(held, title, contain);
    // A count rather than a flag, since a refresh by button may overlap this one; loading() stays
    // true until both have ended.
    ++m_refreshes;
    m_tasks.then(m_deps.lists.refreshFaq(false), [this, held, title, contain] {
        --m_refreshes;
        // If the fetch left the same questions in place, they are not marked again, as that would
        // undo what the user opened or closed in the meantime.
        if (!sameQuestions(held, m_deps.lists.faq())) {
            markOpen(m_deps.lists.faq(), title, contain);
            rebuild();
        }
        // Needed even when the list is unchanged, because loading() may have just turned false.
        emit changed();
    });
    m_tasks.then(canOpenConfiguredLink(m_deps, QStringLiteral("faq_link")), [this](bool can) {
        m_moreLinkOk = can;
        emit changed();
    });
    rebuild();
    connect(&m_deps.l10n, &LocalisationController::changed, this, &FaqState::rebuild);
}

bool FaqState::moreLinkShown() const {
    // Hidden until the link check has answered yes, and also when the language has no label for
    // it.
    return m_moreLinkOk && !m_deps.l10n.translate(QStringLiteral("faq_more")).isEmpty();
}

void FaqState::rebuild() {
    // Takes the holder's current categories again, so positions handed out before may now mean
    // other questions.
    m_shown = m_deps.lists.faq();
    emit changed();
}

QVariantList FaqState::categories() const {
    QVariantList out;
    for (const FaqCategory &category : m_shown) {
        QVariantList items;
        for (const FaqItemPtr &item : category.items)
            items << QVariantMap{{QStringLiteral("title"), item->value(QStringLiteral("title")).toString()},
                                 {QStringLiteral("content"), answerOf(*item)},
                                 {kExpanded, item->value(kExpanded).toBool()},
                                 {QStringLiteral("links"), linkLabels(*item)}};
        out << QVariantMap{{QStringLiteral("name"), category.name}, {QStringLiteral("items"), items}};
    }
    return out;
}

FaqItemPtr FaqState::itemAt(int category, int item) const {
    // A tap can carry a position from a list since replaced by a shorter one; callers get null and
    // do nothing.
    if (category < 0 || category >= m_shown.size()) return nullptr;
    const QList<FaqItemPtr> &items = m_shown.at(category).items;
    return item >= 0 && item < items.size() ? items.at(item) : nullptr;
}

void FaqState::setExpanded(int category, int item, bool expanded) {
    const FaqItemPtr question = itemAt(category, item);
    if (!question) return;
    question->insert(kExpanded, expanded);
    emit changed();
}

void FaqState::openLink(int category, int item, int link) {
    const FaqItemPtr question = itemAt(category, item);
    if (!question) return;
    const QVariantList links = question->value(kFaqLinksKey).toList();
    if (link < 0 || link >= links.size()) return;
    openFeedLink(m_deps, links.at(link).toMap().value(QStringLiteral("uri")).toString(), QStringLiteral("launch_url_faq"));
}

void FaqState::openMore() { openConfiguredLink(m_deps, QStringLiteral("faq_link"), QStringLiteral("launch_url_faq_more")); }

void FaqState::startRefresh(bool force) {
    ++m_refreshes;
    // Sent before the fetch begins so that the page can show the loading state at once.
    emit changed();
    m_tasks.then(m_deps.lists.refreshFaq(force), [this] {
        --m_refreshes;
        emit changed();
    });
}

} // namespace vesk

/*
 * Filters ads by audience, chooses among a region's ads by weight, and keeps the counters behind
 * that choice. pickByRotation holds no state: its caller passes the region's rotation count, which
 * only markAdShown raises, so repeated picks between two showings start from the same position.
 */
#include "app/content/adregistry.h"

namespace vesk {

bool isAdTargeted(const AdItem &item, bool isAdmin, const QString &audienceType) {
    if (item.targets.contains(QStringLiteral("admin")) && !isAdmin) return false;
    if (item.targets.contains(QStringLiteral("admin_exclude")) && isAdmin) return false;
    return item.targets.contains(audienceType);
}

std::optional<AdPick> pickByRotation(const QString &region, const QList<AdItemPtr> &eligible, qint64 counter) {
    if (eligible.isEmpty()) return std::nullopt;
    QList<qint64> sums;
    qint64 total = 0;
    for (const AdItemPtr &item : eligible) {
        total += item->frequency;
        sums << total;
    }
    // With frequencies 2 and 1 the sums are 2 and 3: counter 4 wraps to 1 and picks the first
    // item.
    const qint64 c = counter < total ? counter : counter % total;
    qsizetype chosen = 0;
    while (!(c < sums.at(chosen))) ++chosen;
    // There 1 + 1 reaches the sum 2, so the next pick is the second item.
    const qsizetype next = c + 1 == sums.at(chosen) ? (chosen + 1) % eligible.size() : chosen;
    return AdPick{AdEntry{region, eligible.at(chosen)}, next == chosen ? AdItemPtr() : eligible.at(next)};
}

QList<AdItemPtr> AdRegistry::ads(const QString &language, const QString &region) const {
    const auto lang = m_adsByLanguage.constFind(language);
    if (lang == m_adsByLanguage.constEnd()) return {};
    return lang->value(region);
}

QStringList AdRegistry::regions(const QString &language) const { return m_adsByLanguage.value(language).keys(); }

void AdRegistry::markAdShown(const QString &region) {
    m_visible[region] += 1;
    m_rotation[region] += 1;
}

void AdRegistry::markAdHidden(const QString &region) {
    // The count has no floor, so each hide must match one earlier show.
    const auto it = m_visible.find(region);
    if (it != m_visible.end()) *it -= 1;
}

} // namespace vesk

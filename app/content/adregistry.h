#pragma once
#include "app/content/aditem.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace vesk {

// Ads filed by region, in feed order.
using AdRegions = QHash<QString, QList<AdItemPtr>>;

// What a pick answers: the entry to show and the item that would come next,
// whose image is worth having early.
struct AdPick {
    AdEntry entry;
    AdItemPtr next; // none when the next pick is the same position
};

// Whether an ad is meant for the user: "admin" narrows it to
// administrators, "admin_exclude" keeps it from them, and the audience type
// must be among its targets either way.
bool isAdTargeted(const AdItem &item, bool isAdmin, const QString &audienceType);

// The weighted rotation: counter c (wrapped modulo the total frequency)
// picks the first item whose running sum of frequencies exceeds c.
std::optional<AdPick> pickByRotation(const QString &region, const QList<AdItemPtr> &eligible, qint64 counter);

// The ads of every language by region, and per region how many ads started
// showing (the rotation) and how many views show one now. Lives for the
// process; the counters survive language and account changes.
class AdRegistry {
public:
    // Replaces a language's ads as a whole.
    void file(const QString &language, AdRegions regions) { m_adsByLanguage.insert(language, std::move(regions)); }
    bool hasLanguage(const QString &language) const { return m_adsByLanguage.contains(language); }
    QList<AdItemPtr> ads(const QString &language, const QString &region) const;
    QStringList regions(const QString &language) const;

    qint64 rotation(const QString &region) const { return m_rotation.value(region, 0); }
    int visibleCount(const QString &region) const { return m_visible.value(region, 0); }
    bool hasVisibleAd(const QString &region) const { return visibleCount(region) > 0; }
    void markAdShown(const QString &region);
    // Nothing for a region that never showed an ad.
    void markAdHidden(const QString &region);

private:
    QHash<QString, AdRegions> m_adsByLanguage;
    QHash<QString, qint64> m_rotation;
    QHash<QString, int> m_visible;
};

} // namespace vesk

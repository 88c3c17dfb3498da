#pragma once
#include "app/content/adslot.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesk {

// The banner of one region on a screen, following the banner host protocol
// on every rebuild (the screen's creation, a change of the account or the
// language, the end of the banner's time): pick the region's ad, keep it,
// and show it either inside the screen's content or anchored at its edge.
// While an ad of the region shows elsewhere, it looks again after 500 ms.
class AdBannerHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen builds the banner of its region.")
    Q_PROPERTY(QString region READ region CONSTANT)
    // The slot of the kept ad; null while none is kept.
    Q_PROPERTY(vesk::AdSlotState *slotState READ slotState NOTIFY changed)
    // The kept ad wants to be pinned at the screen's edge.
    Q_PROPERTY(bool anchored READ anchored NOTIFY changed)
public:
    static constexpr std::chrono::milliseconds kRetry{500};

    AdBannerHost(AdSlotDeps deps, QString region, QObject *parent = nullptr);

    QString region() const { return m_region; }
    AdSlotState *slotState() const { return m_slot; }
    bool anchored() const { return m_entry && m_entry->item->has(QStringLiteral("anchor")); }
    const std::optional<AdEntry> &entry() const { return m_entry; }
    bool retryPending() const { return m_retry.isActive(); }

    void rebuild();

Q_SIGNALS:
    void changed();

private:
    void forget();

    AdSlotDeps m_deps;
    QString m_region;
    std::optional<AdEntry> m_entry;
    AdSlotState *m_slot = nullptr;
    QTimer m_retry;
};

} // namespace vesk

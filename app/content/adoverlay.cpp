#include "app/content/adoverlay.h"

#include "app/content/advertisements.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/configvalues.h"
#include "app/foundation/ownedpause.h"
#include "app/ui/navigator.h"

#include <algorithm>

namespace vesk {

int AdOverlayEntries::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_slots.size()); }

QVariant AdOverlayEntries::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_slots.size() || role != SlotRole) return {};
    return QVariant::fromValue(m_slots.at(index.row()).data());
}

QList<AdSlotState *> AdOverlayEntries::all() const {
    QList<AdSlotState *> out;
    for (const auto &slot : m_slots)
        if (slot) out << slot.data();
    return out;
}

void AdOverlayEntries::append(AdSlotState *slot) {
    beginInsertRows({}, int(m_slots.size()), int(m_slots.size()));
    m_slots.append(slot);
    endInsertRows();
}

void AdOverlayEntries::remove(AdSlotState *slot) {
    const qsizetype row = m_slots.indexOf(slot);
    if (row < 0) return;
    beginRemoveRows({}, int(row), int(row));
    m_slots.removeAt(row);
    endRemoveRows();
}

AdOverlay::AdOverlay(AdSlotDeps deps, const Navigator &navigator, const ErrorReporter &errors, QObject *parent)
    : QObject(parent), m_deps(deps), m_navigator(navigator), m_tasks(errors) {}

AdOverlay::~AdOverlay() {
    // The entries go with the overlay; each gives its region's count back.
    for (AdSlotState *slot : m_open.all()) slot->leave();
}

int AdOverlay::cacheAttempts() const {
    const std::optional<QString> text = m_deps.config.value(QStringLiteral("ads_cache_attempts"));
    if (!text) return kDefaultCacheAttempts;
    bool ok = false;
    const int attempts = text->trimmed().toInt(&ok, 10);
    return ok ? attempts : kDefaultCacheAttempts;
}

void AdOverlay::showAdOverlay(const QString &region) { m_tasks.start(show(region)); }

QCoro::Task<> AdOverlay::show(QString region) {
    if (!m_navigator.mounted()) co_return;
    // A second ask while the region's ad waits for its picture would lay the
    // same ad over the screen twice.
    if (std::any_of(m_waits.cbegin(), m_waits.cend(), [&](const ImageWait &w) { return w.region == region; })) co_return;
    Advertisements &ads = m_deps.ads;
    const std::optional<AdEntry> entry = ads.pickAdForRegion(region);
    if (!entry) co_return;
    AdItem &item = *entry->item;
    // An image ad without a picture is a text ad, as its slot shows it.
    if (item.isImage() && item.remoteMedia().isEmpty()) item.type = QStringLiteral("text");
    if (item.isImage()) {
        const QString media = item.remoteMedia();
        int tries = cacheAttempts();
        m_waits.append(ImageWait{region, 1});
        bool held = ads.isImageHeld(media);
        while (!held && tries >= 2) {
            VESK_AWAIT(pauseFor(*this, kCacheLookPause));
            --tries;
            held = ads.isImageHeld(media);
            for (ImageWait &wait : m_waits)
                if (wait.region == region) ++wait.looks;
        }
        for (const ImageWait &wait : m_waits)
            if (wait.region == region) m_lastWait = wait;
        m_waits.removeIf([&](const ImageWait &w) { return w.region == region; });
        if (!held) {
            // A picture that never comes moves the region's rotation on, so
            // one dead address cannot hold the region.
            ads.markAdShown(region);
            ads.markAdHidden(region);
            co_return;
        }
    } else if (item.type != QLatin1String("text")) {
        ads.markAdShown(region);
        ads.markAdHidden(region);
        co_return;
    }
    if (!m_navigator.mounted()) co_return;
    auto *slot = new AdSlotState(m_deps, *entry, true, this);
    connect(slot, &AdSlotState::closeRequested, this, [this, slot] { remove(slot); });
    // Started before the view lists it, so that its popup opens in the ad's
    // own presentation: a floating ad must never take the keys, not even
    // for the moment it would show as a framed one.
    slot->start();
    m_open.append(slot);
}

void AdOverlay::remove(AdSlotState *slot) {
    m_open.remove(slot);
    slot->leave();
    slot->deleteLater();
}

} // namespace vesk

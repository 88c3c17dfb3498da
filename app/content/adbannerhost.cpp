#include "app/content/adbannerhost.h"

#include "app/account/accountcontroller.h"
#include "app/content/advertisements.h"
#include "app/foundation/localisationcontroller.h"

namespace vesk {

AdBannerHost::AdBannerHost(AdSlotDeps deps, QString region, QObject *parent)
    : QObject(parent), m_deps(deps), m_region(std::move(region)) {
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetry);
    connect(&m_retry, &QTimer::timeout, this, &AdBannerHost::rebuild);
    // The screen rebuilds when the account or the language holder notifies.
    connect(&m_deps.ads.account(), &AccountController::changed, this, &AdBannerHost::rebuild);
    connect(&m_deps.ads.account(), &AccountController::audienceChanged, this, &AdBannerHost::rebuild);
    connect(&m_deps.ads.l10n(), &LocalisationController::changed, this, &AdBannerHost::rebuild);
    rebuild();
}

void AdBannerHost::rebuild() {
    // The slot sees the language first, so that a banner of the old
    // language gives its place back before the pick.
    if (m_slot) m_slot->noticeLanguage();
    std::optional<AdEntry> picked = m_deps.ads.pickAdForRegion(m_region);
    if (!picked) {
        if (!m_deps.ads.hasVisibleAd(m_region)) forget();
        else if (!m_entry) m_retry.start();
        return;
    }
    m_entry = picked;
    if (m_slot) {
        m_slot->replaceEntry(*picked);
    } else {
        m_slot = new AdSlotState(m_deps, *picked, false, this);
        // After the current frame, as a rebuild of the screen would be.
        connect(m_slot, &AdSlotState::bannerFinished, this, &AdBannerHost::rebuild, Qt::QueuedConnection);
        m_slot->start();
    }
    emit changed();
}

void AdBannerHost::forget() {
    if (!m_entry && !m_slot) return;
    m_entry.reset();
    AdSlotState *gone = std::exchange(m_slot, nullptr);
    emit changed();
    if (gone) {
        gone->leave();
        gone->deleteLater();
    }
}

} // namespace vesk

/*
 * Runs one ad from its first display until it leaves the screen. Starting or replacing an entry
 * counts it as shown, settles its presentation and restarts the display countdown; timer ticks,
 * account and language changes, and the user's dismissal then lead to finishBanner for a banner or
 * to close for a dialog. The region's visible count is given back by finishBanner, replaceEntry or
 * leave, and m_finished tells them whether that has already happened. A closed dialog still counts
 * as visible until its owner calls leave.
 */
#include "app/content/adslot.h"

#include "app/account/accountcontroller.h"
#include "app/content/advertisements.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/configvalues.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/urlopener.h"
#include "app/ui/webimages.h"

#include <algorithm>

namespace vesk {

namespace {
constexpr std::chrono::seconds kDialogTick{1};
constexpr std::chrono::seconds kDefaultBannerTick{60};
} // namespace

std::chrono::seconds AdSlotState::bannerTickPeriod(const std::optional<QString> &multiplier) {
    if (!multiplier) return kDefaultBannerTick;
    bool ok = false;
    // Text that is no number, or one too large, falls back to 60 seconds, while "0" and "-5" do
    // parse and are raised to 1.
    const qlonglong seconds = multiplier->trimmed().toLongLong(&ok, 10);
    if (!ok) return kDefaultBannerTick;
    return std::chrono::seconds(std::max<qlonglong>(seconds, 1));
}

std::chrono::seconds AdSlotState::bannerDuration(int displayTime, const std::optional<QString> &multiplier) {
    // A display time of 3 with multiplier "20" gives 60 seconds; a display time of 0 counts as one
    // tick.
    return std::max(displayTime, 1) * bannerTickPeriod(multiplier);
}

double AdSlotState::anchoredMaxHeight(std::optional<double> screenHeight) {
    if (!screenHeight) return kMaxAnchoredHeight;
    // A screen 400 high allows 60; from 600 upwards the limit stays at 90.
    return std::min(*screenHeight * 0.15, double(kMaxAnchoredHeight));
}

AdSlotState::AdSlotState(AdSlotDeps deps, AdEntry entry, bool dialog, QObject *parent)
    : QObject(parent), m_deps(deps), m_entry(std::move(entry)), m_dialog(dialog) {
    m_displayTimer.setSingleShot(false);
    m_autoDismissTimer.setSingleShot(false);
    connect(&m_displayTimer, &QTimer::timeout, this, &AdSlotState::onDisplayTick);
    connect(&m_autoDismissTimer, &QTimer::timeout, this, &AdSlotState::onAutoDismissTick);
    if (!m_dialog) {
        // A new user may keep the audience type and lose the administrator flag.
        connect(&m_deps.ads.account(), &AccountController::changed, this, &AdSlotState::onAudienceChanged);
        connect(&m_deps.ads.account(), &AccountController::audienceChanged, this, &AdSlotState::onAudienceChanged);
        connect(&m_deps.ads.l10n(), &LocalisationController::changed, this, &AdSlotState::noticeLanguage);
    } else {
        // The texts of the dismiss control follow the language.
        connect(&m_deps.ads.l10n(), &LocalisationController::changed, this, &AdSlotState::changed);
    }
}

// The overlay calls leave before it deletes a slot, and m_left turns this second call into
// nothing. The advertisements service must outlive the slot, since leave may still report to it.
AdSlotState::~AdSlotState() { leave(); }

void AdSlotState::start() {
    // A second start would count the ad twice in its region.
    if (m_started) return;
    m_started = true;
    m_language = m_deps.ads.l10n().language();
    m_deps.ads.markAdShown(m_entry.region);
    buildContent();
    startDisplayCountdown();
    // Set here and not in startDisplayCountdown, so that replaceEntry leaves a running automatic
    // dismissal alone. Zero means the dialog does not close by itself.
    m_autoDismissRemaining = m_entry.item->autoDismissTime;
    if (m_dialog && m_autoDismissRemaining > 0) m_autoDismissTimer.start(kDialogTick);
    reportDisplay();
    emit changed();
}

void AdSlotState::buildContent() {
    const AdItem &item = *m_entry.item;
    m_mode = DialogMode::Framed;
    // Full screen wins when an ad names both dialog behaviours.
    if (item.has(QStringLiteral("dialog_fullscreen"))) m_mode = DialogMode::FullScreen;
    else if (item.has(QStringLiteral("dialog_float"))) m_mode = DialogMode::Floating;
    // The registry's own item: every later view and pick takes it as text.
    if (item.isImage() && item.remoteMedia().isEmpty()) m_entry.item->type = QStringLiteral("text");
    // A failure belongs to the previous entry's picture; the new one gets its own try.
    m_imageFailed = false;
}

AdSlotState::Content AdSlotState::content() const {
    const AdItem &item = *m_entry.item;
    const Content text = item.body().isEmpty() ? Content::None : Content::Text;
    if (item.isImage()) return m_imageFailed ? text : Content::Image;
    if (item.type == QLatin1String("text")) return text;
    return Content::None;
}

QString AdSlotState::imageSource() const {
    return content() == Content::Image ? webImageSource(m_entry.item->remoteMedia()) : QString();
}

void AdSlotState::startDisplayCountdown() {
    m_displayTimer.stop();
    m_displayRemaining = m_entry.item->displayTime;
    if (!m_dialog) {
        // A banner always gets at least one tick, or it would have no end. A dialog with display
        // time 0 starts no timer and can be dismissed at once.
        m_displayRemaining = std::max(m_displayRemaining, 1);
        m_displayTimer.start(bannerTickPeriod(m_deps.config.value(QStringLiteral("ads_banner_time_multiplier"))));
    } else if (m_displayRemaining > 0) {
        m_displayTimer.start(kDialogTick);
    }
}

void AdSlotState::reportDisplay() {
    const QString title = m_entry.item->title();
    // The set lives as long as the slot: a banner going through A, B and A again reports A once.
    if (m_loggedTitles.contains(title)) return;
    m_loggedTitles.insert(title);
    m_deps.analytics.logEvent(QStringLiteral("ad_display"), eventParams());
}

QVariantMap AdSlotState::eventParams() const {
    return {{QStringLiteral("region"), m_entry.region}, {QStringLiteral("title"), m_entry.item->fields.value(QStringLiteral("title"))}};
}

void AdSlotState::onDisplayTick() {
    m_displayRemaining -= 1;
    emit changed();
    // A count of 3 ends on the third tick, when it reaches 0.
    if (m_displayRemaining >= 1) return;
    m_displayTimer.stop();
    // A dialog may be dismissed from now on; a banner's time is over.
    if (!m_dialog && !m_finished) finishBanner(true);
}

void AdSlotState::onAutoDismissTick() {
    const int was = m_autoDismissRemaining;
    m_autoDismissRemaining -= 1;
    // From 3, two ticks only update the count and the third closes the dialog. The display
    // countdown is not consulted, so the dialog closes even while that one still runs.
    if (was != 1 && m_autoDismissRemaining >= 0) {
        emit changed();
        return;
    }
    m_autoDismissTimer.stop();
    close(0);
}

void AdSlotState::onAudienceChanged() {
    // The signals are connected in the constructor, so they can arrive before start has counted
    // the ad; finishing then would give back a count never taken.
    if (m_dialog || m_finished || !m_started) return;
    if (m_deps.ads.isTargeted(*m_entry.item)) return;
    finishBanner(true);
}

void AdSlotState::noticeLanguage() {
    if (m_dialog || m_finished || !m_started) return;
    if (m_language == m_deps.ads.l10n().language()) return;
    finishBanner(false);
}

void AdSlotState::finishBanner(bool tellHost) {
    m_displayTimer.stop();
    // Set before the count is given back and the signals go out, so that a replaceEntry or leave
    // called from a handler does not lower the count again. The count must drop before
    // bannerFinished, because an unforced pick refuses a region that still has a visible ad.
    m_finished = true;
    m_deps.ads.markAdHidden(m_entry.region);
    emit changed();
    if (tellHost) emit bannerFinished();
}

void AdSlotState::replaceEntry(AdEntry entry) {
    // A banner whose timer has stopped is over, so the same ad starts a new round. A dialog stays
    // open after its display timer ends, so for it the comparison alone decides.
    if ((m_displayTimer.isActive() || m_dialog) && isSameAd(m_entry, entry)) return;
    // Must run while m_entry is still the old one, whose region may differ from the new one's.
    if (!m_finished) m_deps.ads.markAdHidden(m_entry.region);
    m_displayTimer.stop();
    m_language = m_deps.ads.l10n().language();
    m_finished = false;
    m_entry = std::move(entry);
    m_deps.ads.markAdShown(m_entry.region);
    buildContent();
    startDisplayCountdown();
    reportDisplay();
    emit changed();
}

void AdSlotState::leave() {
    if (m_left) return;
    m_left = true;
    m_displayTimer.stop();
    m_autoDismissTimer.stop();
    // A slot never started took no count, and a finished one has already returned it.
    if (m_started && !m_finished) m_deps.ads.markAdHidden(m_entry.region);
    m_finished = true;
}

QString AdSlotState::dismissText() const {
    const LocalisationController &l10n = m_deps.ads.l10n();
    // The automatic dismissal's count takes precedence over the display count; with neither left
    // the text is empty.
    if (m_autoDismissRemaining >= 1)
        return l10n.translate(QStringLiteral("ads_dismiss_time"), {{QStringLiteral("time"), m_autoDismissRemaining}},
                              QString::number(m_autoDismissRemaining));
    if (m_displayRemaining >= 1)
        return l10n.translate(QStringLiteral("ads_display_time"), {{QStringLiteral("time"), m_displayRemaining}},
                              QString::number(m_displayRemaining));
    return {};
}

// Follows the same count that dismiss checks, so the glyph appears when closing becomes possible.
bool AdSlotState::closeGlyph() const { return m_displayRemaining < 1; }

void AdSlotState::tap() {
    const QString link = m_entry.item->link();
    if (!link.isEmpty()) {
        OpenUrlOptions options;
        options.type = QStringLiteral("launch_url_ad");
        options.params = eventParams();
        // The feed may name any address: identity values go only to ours.
        options.origin = webContentLinkOrigin(link, m_deps.ads.webContentBases());
        m_deps.urls.startOpenUrl(link, options);
    }
    // Logged for ads without a link too.
    m_deps.analytics.logEvent(QStringLiteral("ad_click_custom"), eventParams());
}

void AdSlotState::openBodyLink(const QString &link) {
    OpenUrlOptions options;
    options.origin = webContentLinkOrigin(link, m_deps.ads.webContentBases());
    m_deps.urls.startLaunchAndLog(link, options);
}

void AdSlotState::dismiss() {
    if (!m_dialog || m_closed || m_displayRemaining >= 1) return;
    // The reported duration is the seconds left of the automatic dismissal: 4 when 6 of 10 have
    // passed, 0 when there is none.
    close(std::max(m_autoDismissRemaining, 0));
}

void AdSlotState::imageFailed() {
    if (m_imageFailed) return;
    m_imageFailed = true;
    emit changed();
}

void AdSlotState::close(int duration) {
    if (m_closed) return;
    // Set before the signal, so a handler that leads back here cannot close twice.
    m_closed = true;
    m_displayTimer.stop();
    m_autoDismissTimer.stop();
    // The overlay answers by calling leave and deleteLater. The slot must survive this signal,
    // since the event below still reads its entry and dependencies.
    emit closeRequested();
    QVariantMap params = eventParams();
    params.insert(QStringLiteral("duration"), duration);
    m_deps.analytics.logEvent(QStringLiteral("ad_dismiss"), params);
}

} // namespace vesk

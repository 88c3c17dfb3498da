/*
 * Backs the recommended sites' page and dialog. The tiles are rebuilt from the shared lists at
 * each read, while the switches, the countdown and the number of running refreshes are held here,
 * and both switches are also written to the preferences. Construction starts a refresh and the
 * check of the more link; a popup then counts down unless it is set to stay open. The end of the
 * countdown only emits closeRequested, and the owner does the closing.
 */
#include "app/content/topsitesstate.h"

#include "app/content/contentlinks.h"
#include "app/content/contentlists.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/configvalues.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/preferences.h"
#include "app/ui/webimages.h"

namespace vesk {

namespace {
const QString kShowOnConnect = QStringLiteral("showSitesOnConnect");
const QString kStayOpen = QStringLiteral("sitesStayOpen");
} // namespace

TopSitesState::TopSitesState(ContentScreenDeps deps, bool popup, std::chrono::milliseconds tick, QObject *parent)
    : QObject(parent), m_deps(deps), m_popup(popup), m_tasks(deps.errors) {
    m_countdown.setInterval(tick);
    connect(&m_countdown, &QTimer::timeout, this, &TopSitesState::tick);
    connect(&m_deps.l10n, &LocalisationController::changed, this, &TopSitesState::changed);
    m_banner = new AdBannerHost(m_deps.adSlots, QStringLiteral("top_sites_header"), this);

    startRefresh(false);
    // The link stays hidden until the answer arrives, as m_moreLinkOk starts false.
    m_tasks.then(canOpenConfiguredLink(m_deps, QStringLiteral("top_sites")), [this](bool can) {
        m_moreLinkOk = can;
        emit changed();
    });
    m_showOnConnect = m_deps.prefs.boolValue(kShowOnConnect).value_or(true);
    if (m_popup) {
        m_stayOpen = m_deps.prefs.boolValue(kStayOpen).value_or(false);
        if (!m_stayOpen) startCountdown();
    }
}

QString TopSitesState::switchLabelKey() const {
    return m_popup ? QStringLiteral("not_show_sites_again") : QStringLiteral("not_show_sites_again_on_connect");
}

bool TopSitesState::moreLinkShown() const {
    return m_moreLinkOk && !m_deps.l10n.translate(QStringLiteral("top_sites_more")).isEmpty();
}

// Sites without a logo or link are kept too, since openSite() takes a tile's position as an index
// into the same stored list.
QVariantList TopSitesState::sites() const {
    QVariantList out;
    for (const QVariant &entry : m_deps.lists.topSites()) {
        const QVariantMap site = entry.toMap();
        const QString logo = site.value(QStringLiteral("field_logo")).toString();
        out << QVariantMap{{QStringLiteral("title"), site.value(QStringLiteral("title")).toString()},
                           {QStringLiteral("logoSource"), logo.isEmpty() ? QString() : webImageSource(logo)},
                           {QStringLiteral("hasLink"), !site.value(QStringLiteral("field_links")).toString().isEmpty()}};
    }
    return out;
}

void TopSitesState::startRefresh(bool force) {
    // A count, not a flag: a refresh() during the first one takes it through 1, 2, 1, 0, and
    // loading() holds until the last has ended.
    ++m_refreshes;
    emit changed();
    m_tasks.then(m_deps.lists.refreshTopSites(force), [this] {
        --m_refreshes;
        emit changed();
    });
}

void TopSitesState::setDoNotShow(const QVariant &on) {
    // The switch is the inverse of the stored value: true stores false. toggleDoNotShow() relies
    // on this by passing the stored value itself.
    m_showOnConnect = on.isValid() && !on.isNull() ? !on.toBool() : true;
    m_deps.prefs.setValue(kShowOnConnect, m_showOnConnect);
    m_deps.analytics.logEvent(QStringLiteral("show_sites_on_connect"), {{QStringLiteral("value"), m_showOnConnect}});
    emit changed();
}

void TopSitesState::setStayOpen(bool on) {
    m_stayOpen = on;
    if (m_stayOpen) m_countdown.stop();
    else startCountdown();
    m_deps.prefs.setValue(kStayOpen, m_stayOpen);
    m_deps.analytics.logEvent(QStringLiteral("sites_stay_open"), {{QStringLiteral("value"), m_stayOpen}});
    emit changed();
}

void TopSitesState::startCountdown() {
    m_countdown.stop();
    // Turning stay-open off again starts from the full 30, not from where the countdown stopped.
    m_secondsLeft = kCountdownSeconds;
    m_countdown.start();
    emit changed();
}

void TopSitesState::tick() {
    // Zero stays visible for one period: with 30 at the start, the 30th timeout reaches 0 and the
    // 31st asks to close.
    if (m_secondsLeft > 0) {
        --m_secondsLeft;
        emit changed();
        return;
    }
    m_countdown.stop();
    emit changed();
    emit closeRequested();
}

void TopSitesState::openSite(int index) {
    const QVariantList all = m_deps.lists.topSites();
    // The list is read afresh here, so an index from tiles drawn earlier may lie past its end.
    if (index < 0 || index >= all.size()) return;
    const QVariantMap site = all.at(index).toMap();
    const QString link = site.value(QStringLiteral("field_links")).toString();
    if (link.isEmpty()) return;
    openFeedLink(m_deps, link, QStringLiteral("launch_url_top_site"), {{QStringLiteral("title"), site.value(QStringLiteral("title")).toString()}});
}

void TopSitesState::openMore() { openConfiguredLink(m_deps, QStringLiteral("top_sites"), QStringLiteral("launch_url_top_site_more")); }

} // namespace vesk

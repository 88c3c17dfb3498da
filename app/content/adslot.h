#pragma once
#include "app/content/aditem.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace vesk {

class Advertisements;
class AnalyticsService;
class ConfigValues;
class UrlOpener;

struct AdSlotDeps {
    Advertisements &ads;
    AnalyticsService &analytics;
    const ConfigValues &config;
    UrlOpener &urls;
};

// The state of one ad on screen, as a banner in a screen, a banner anchored
// at a screen's edge, or a dialog over everything: its display countdown
// (which keeps a dialog open, and ends a banner), a dialog's automatic
// dismissal, the dismiss control, taps and the analytics events. While it
// shows, the ad counts as visible in its region.
class AdSlotState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Ads are placed by their overlay or banner host.")
    Q_PROPERTY(QString region READ region NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool dialog READ dialog CONSTANT)
    Q_PROPERTY(vesk::AdSlotState::DialogMode dialogMode READ dialogMode NOTIFY changed)
    Q_PROPERTY(bool anchored READ anchored NOTIFY changed)
    Q_PROPERTY(bool cover READ cover NOTIFY changed)
    Q_PROPERTY(vesk::AdSlotState::Content content READ content NOTIFY changed)
    Q_PROPERTY(QString imageSource READ imageSource NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(bool hasLink READ hasLink NOTIFY changed)
    Q_PROPERTY(int displayRemaining READ displayRemaining NOTIFY changed)
    Q_PROPERTY(int autoDismissRemaining READ autoDismissRemaining NOTIFY changed)
    // The dismiss control: its count and whether the close glyph follows.
    Q_PROPERTY(QString dismissText READ dismissText NOTIFY changed)
    Q_PROPERTY(bool closeGlyph READ closeGlyph NOTIFY changed)
    Q_PROPERTY(bool finished READ finished NOTIFY changed)
public:
    enum class DialogMode { FullScreen, Framed, Floating };
    Q_ENUM(DialogMode)
    enum class Content { None, Image, Text };
    Q_ENUM(Content)

    static constexpr int kMaxAnchoredHeight = 90;

    // A dialog slot belongs to an overlay entry; a banner slot to a screen.
    AdSlotState(AdSlotDeps deps, AdEntry entry, bool dialog, QObject *parent = nullptr);
    ~AdSlotState() override;

    // Seconds per tick of a banner's countdown: "ads_banner_time_multiplier"
    // (default 60), at least 1.
    static std::chrono::seconds bannerTickPeriod(const std::optional<QString> &multiplier);
    // How long a banner with this display time stays.
    static std::chrono::seconds bannerDuration(int displayTime, const std::optional<QString> &multiplier);
    // The height limit of an anchored banner: 15 % of the screen, at most 90
    // (90 when the screen is unknown).
    static double anchoredMaxHeight(std::optional<double> screenHeight);
    Q_INVOKABLE double maxAnchoredHeight(double screenHeight) const { return anchoredMaxHeight(screenHeight > 0 ? std::optional(screenHeight) : std::nullopt); }

    // Puts the ad on screen: counts it shown, builds its content, starts the
    // countdowns and reports the display.
    void start();
    // The host rebuilt with this entry: the same ad goes on as it is;
    // another restarts the slot (but not the automatic dismissal).
    void replaceEntry(AdEntry entry);
    // A banner whose language is no longer the current one finishes without
    // telling its host, whose next pick chooses in the new language.
    void noticeLanguage();
    // Leaves the screen: a slot that was not finished gives its region's
    // visible count back. Also done when the slot is destroyed.
    void leave();

    const AdEntry &entry() const { return m_entry; }
    QString region() const { return m_entry.region; }
    QString title() const { return m_entry.item->title(); }
    bool dialog() const { return m_dialog; }
    DialogMode dialogMode() const { return m_mode; }
    bool anchored() const { return !m_dialog && m_entry.item->has(QStringLiteral("anchor")); }
    bool unframed() const { return anchored() || (m_dialog && m_mode == DialogMode::FullScreen); }
    bool cover() const { return unframed() && m_entry.item->has(QStringLiteral("cover")); }
    Content content() const;
    QString imageSource() const;
    QString body() const { return m_entry.item->body(); }
    bool hasLink() const { return !m_entry.item->link().isEmpty(); }
    int displayRemaining() const { return m_displayRemaining; }
    int autoDismissRemaining() const { return m_autoDismissRemaining; }
    QString dismissText() const;
    bool closeGlyph() const;
    bool finished() const { return m_finished; }
    bool closed() const { return m_closed; }
    bool displayTimerRunning() const { return m_displayTimer.isActive(); }
    std::chrono::milliseconds displayTickPeriod() const { return std::chrono::milliseconds(m_displayTimer.interval()); }

    // A tap anywhere on the ad: opens its link, and logs "ad_click_custom".
    Q_INVOKABLE void tap();
    // A link inside the ad's text: opened and logged as a notice's link,
    // with identity values only for addresses of our own.
    Q_INVOKABLE void openBodyLink(const QString &link);
    // The dismiss control (or escape): closes a dialog once its display
    // countdown is over; nothing before.
    Q_INVOKABLE void dismiss();
    // The picture did not load: the text content shows instead.
    Q_INVOKABLE void imageFailed();

Q_SIGNALS:
    void changed();
    // A banner's time is over or its ad is no longer meant for the user:
    // the host picks again.
    void bannerFinished();
    // A dialog closed (by the user or by itself): its overlay entry goes.
    void closeRequested();

private:
    void buildContent();
    void startDisplayCountdown();
    void reportDisplay();
    void onDisplayTick();
    void onAutoDismissTick();
    void onAudienceChanged();
    void finishBanner(bool tellHost);
    void close(int duration);
    QVariantMap eventParams() const;

    AdSlotDeps m_deps;
    AdEntry m_entry;
    bool m_dialog;
    DialogMode m_mode = DialogMode::Framed;
    QString m_language;
    bool m_started = false;
    bool m_finished = false;
    bool m_left = false;
    bool m_closed = false;
    bool m_imageFailed = false;
    int m_displayRemaining = 0;
    int m_autoDismissRemaining = 0;
    QTimer m_displayTimer;
    QTimer m_autoDismissTimer;
    QSet<QString> m_loggedTitles;
};

} // namespace vesk

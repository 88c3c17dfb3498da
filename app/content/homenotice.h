#pragma once
#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace vesk {

class DialogService;
class LocalisationController;
class Preferences;
class RemoteConfig;
class SecureValueStore;
class UrlOpener;

// What the home screen keeps for its notice: the do-not-show-again flag
// (read from "hideHomeNotice" at first use) and whether the notice shows.
class HomeNoticeState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hide READ hide NOTIFY changed)
    Q_PROPERTY(bool showing READ showing NOTIFY changed)
public:
    explicit HomeNoticeState(Preferences &prefs, QObject *parent = nullptr) : QObject(parent), m_prefs(prefs) {}
    Preferences &prefs() const { return m_prefs; }
    bool hide();
    void setHide(bool value);
    bool showing() const { return m_showing; }
    void setShowing(bool value);
    // Whether the home screen is still on screen; the home screen sets it.
    bool mounted = true;
    // One showing at a time, from its first read to its dialog's close: a
    // return to the foreground while it is open does not show it again.
    bool claim();
    void release() { m_claimed = false; }

Q_SIGNALS:
    void changed();

private:
    Preferences &m_prefs;
    std::optional<bool> m_hide;
    bool m_showing = false;
    bool m_claimed = false;
};

struct HomeNoticeDeps {
    const RemoteConfig &config;
    SecureValueStore &secure;
    DialogService &dialogs;
    UrlOpener &urls;
    const LocalisationController &l10n;
};

// Shows the configured "home_popup" notice with its optional link. With
// onlyIfChanged (else the state's hide flag) the text last closed is skipped.
QCoro::Task<> showHomeNotice(HomeNoticeDeps deps, HomeNoticeState *state, std::optional<bool> onlyIfChanged = std::nullopt);

} // namespace vesk

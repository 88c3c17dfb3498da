#pragma once
#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace vesk {

// What the home screen keeps for its notice: the do-not-show-again flag
// (read from "hideHomeNotice" at first use) and whether the notice shows.
class HomeNoticeState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hide READ hide NOTIFY changed)
    Q_PROPERTY(bool showing READ showing NOTIFY changed)
public:
    using QObject::QObject;
    bool hide();
    void setHide(bool value);
    bool showing() const { return m_showing; }
    void setShowing(bool value);
    // Whether the home screen is still on screen; the home screen sets it.
    bool mounted = true;

Q_SIGNALS:
    void changed();

private:
    std::optional<bool> m_hide;
    bool m_showing = false;
};

// Shows the configured "home_popup" notice with its optional link. With
// onlyIfChanged (else the state's hide flag) the text last closed is skipped.
QCoro::Task<> showHomeNotice(HomeNoticeState *state, std::optional<bool> onlyIfChanged = std::nullopt);

} // namespace vesk

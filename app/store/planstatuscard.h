#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace vesk {

class AccountController;
class LocalisationController;
class Navigator;

struct PlanStatusCardDeps {
    AccountController &account;
    Navigator &navigator;
    const LocalisationController &l10n;
    // The period of the last hour's countdown.
    std::chrono::milliseconds minute{60000};
};

// The plan card of the account page: the plan's end (or the data left) and
// the points, with a one-minute countdown in the plan's last hour that
// marks the end red once it has passed.
class PlanStatusCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The account route builds the plan card.")
    // The first button shows the data left instead of the end.
    Q_PROPERTY(bool showData READ showData NOTIFY changed)
    Q_PROPERTY(QString dataText READ dataText NOTIFY changed)
    Q_PROPERTY(bool dataOut READ dataOut NOTIFY changed)
    Q_PROPERTY(bool expired READ expired NOTIFY changed)
    // The end as "yyyy/MM/dd " and "HH:mm"; both empty without an end.
    Q_PROPERTY(QString endDate READ endDate NOTIFY changed)
    Q_PROPERTY(QString endTime READ endTime NOTIFY changed)
    Q_PROPERTY(int points READ points NOTIFY changed)
    Q_PROPERTY(bool countdownRunning READ countdownRunning NOTIFY changed)
public:
    PlanStatusCardState(PlanStatusCardDeps deps, QObject *parent = nullptr);

    bool showData() const { return m_showData; }
    QString dataText() const { return m_dataText; }
    bool dataOut() const { return m_dataOut; }
    bool expired() const { return m_expired; }
    QString endDate() const;
    QString endTime() const;
    int points() const { return int(m_points); }
    bool countdownRunning() const { return m_timer.isActive(); }
    std::chrono::milliseconds timeLeft() const { return m_timeLeft; }

    Q_INVOKABLE void toggle();
    // The points button: this page closes and the referral page opens.
    Q_INVOKABLE void openPoints();

Q_SIGNALS:
    void changed();

private:
    void update();
    void tick();

    PlanStatusCardDeps m_deps;
    std::chrono::milliseconds m_timeLeft{0};
    QString m_dataText;
    QTimer m_timer;
    bool m_expired = false;
    bool m_dataOut = false;
    bool m_showData = false;
    qint64 m_points = 0;
};

} // namespace vesk

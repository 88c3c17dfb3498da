#pragma once
#include "app/foundation/taskscope.h"
#include "app/store/referralscreendeps.h"
#include "app/ui/appdialog.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class QQuickItem;

namespace vesk {

// The referral link of an account: the configured link, "?" or "&", then
// "u=" and the uid; empty without a configured link or a uid.
QString buildReferralLink(const std::optional<QString> &configured, const std::optional<QString> &uid);
// What a points plan costs as shown: floor(points / 10) of a whole number of
// points in the price map; none when it has no such entry.
std::optional<qint64> pointsCost(const std::optional<QVariantMap> &price);

// What a refused points exchange shows: the insufficient-points warning for
// exactly "not enough score", else the failure with the message as it is.
AppDialog exchangeFailedDialog(const LocalisationController &l10n, const QString &message);

// The state behind the referral page: the share card with the referral QR
// code and share code, the point balance with the points plans and the
// exchange it starts, and the way to the share sheet and the history.
class ReferralState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The share route builds its state.")
    Q_MOC_INCLUDE(<QQuickItem>)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool hasShareCode READ hasShareCode NOTIFY changed)
    Q_PROPERTY(QString shareCode READ shareCode NOTIFY changed)
    Q_PROPERTY(QString referralLink READ referralLink NOTIFY changed)
    // A whole number; a double, as views read no 64-bit integers.
    Q_PROPERTY(double points READ pointsForView NOTIFY changed)
    // One map per points plan: "pid", "name", "cost" (empty when none).
    Q_PROPERTY(QVariantList planRows READ planRows NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QString selectedPid READ selectedPid NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    ReferralState(ReferralScreenDeps deps, QObject *parent = nullptr);

    bool signedIn() const { return m_signedIn; }
    bool hasShareCode() const { return m_uid.has_value(); }
    QString shareCode() const { return m_uid.value_or(QString()); }
    QString referralLink() const;
    qint64 points() const { return m_points; }
    double pointsForView() const { return double(m_points); }
    QVariantList planRows() const;
    bool hasSelection() const { return m_selected.has_value(); }
    QString selectedPid() const { return m_selected.value_or(QString()); }
    bool busy() const { return m_busy; }
    QString userType() const { return m_userType; }

    // The share button, given the card the QR actions capture.
    Q_INVOKABLE void share(QQuickItem *card);
    Q_INVOKABLE void selectPlan(const QString &pid);
    // The redeem-with-points button.
    Q_INVOKABLE void redeem();
    Q_INVOKABLE void openHistory();

    // Runs before the first build and whenever the account notifies.
    void syncReferralState();
    QCoro::Task<> redeemWithPoints();
    // Completes when the exchange's outcome has been shown.
    QCoro::Task<> submitPointsExchange(QString pid);
    QCoro::Task<> openShareSheet(QPointer<QQuickItem> card);

Q_SIGNALS:
    void changed();

private:
    void selectFirstPlan();

    ReferralScreenDeps m_deps;
    bool m_reload = false;
    bool m_busy = false;
    bool m_signedIn = false;
    // "0" until the first pass; none when signed out.
    std::optional<QString> m_uid = QStringLiteral("0");
    std::chrono::seconds m_plansMaxAge{60};
    QString m_userType = QStringLiteral("free");
    qint64 m_points = 0;
    std::optional<QString> m_selected;
    TaskScope m_tasks;
};

} // namespace vesk

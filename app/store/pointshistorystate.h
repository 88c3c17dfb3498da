#pragma once
#include "app/foundation/taskscope.h"
#include "app/store/referralscreendeps.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// The points history page: the account's point movements as a table, loaded
// once per sign-in; a signed-out user is asked to sign in instead.
class PointsHistoryState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shareHistory route builds its state.")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // One map per entry, in the stored order: "date", "activity", "points".
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The table's cells row by row: date, activity, points.
    Q_PROPERTY(QStringList cells READ cells NOTIFY changed)
public:
    PointsHistoryState(ReferralScreenDeps deps, QObject *parent = nullptr);

    bool loading() const;
    QVariantList rows() const;
    QStringList cells() const;

    // Runs before the first build and whenever the account notifies.
    void syncPointsHistory();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> promptAfterFrame();

    ReferralScreenDeps m_deps;
    bool m_reload = false;
    bool m_lastSignedIn = false;
    bool m_prompting = false;
    TaskScope m_tasks;
};

} // namespace vesk

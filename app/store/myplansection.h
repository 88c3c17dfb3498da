#pragma once
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesk {

class AccessListController;
class AccountController;
class AnalyticsService;
class DialogService;
class LocalisationController;
struct Access;
struct ConfirmDialog;

struct MyPlanDeps {
    AccountController &account;
    AccessListController &orders;
    DialogService &dialogs;
    AnalyticsService &analytics;
    const LocalisationController &l10n;
    const ErrorReporter &errors;
};

// The days line of an order: seconds left of the current order, the whole
// duration of another enabled one.
QString planDaysLine(const LocalisationController &l10n, qint64 seconds);
// Asks before switching to an order; warns when it allows fewer devices
// than are bound to the account.
ConfirmDialog buildPlanSwitchDialog(const LocalisationController &l10n, qint64 orderDevices, qint64 boundDevices);

// The account page's list of the user's orders: the enabled ones to choose
// from, the current one chosen, the disabled ones below. Choosing another
// enabled order switches the plan after a confirmation.
class MyPlanSectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The account route builds the plan list.")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // One map per order, enabled first: "oid", "name", "payDate", "days",
    // "devices", "enabled", "current" (the user's order) and "checked"
    // (shown as chosen).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString currentOid READ currentOid NOTIFY changed)
public:
    MyPlanSectionState(MyPlanDeps deps, QObject *parent = nullptr);

    bool loading() const;
    QVariantList rows() const;
    bool busy() const { return m_busy; }
    QString currentOid() const { return m_currentOid.value_or(QString()); }
    std::optional<QString> selectedOid() const { return m_selectedOid; }
    qint64 deviceCount() const { return m_deviceCount; }

    // A tap on a row: another enabled order asks to switch to it.
    Q_INVOKABLE void choose(int row);
    QCoro::Task<> confirmSwitch(QString oid, qint64 orderDevices);
    // Switches to the selected order with the loading and result dialogs;
    // nothing while a switch runs.
    QCoro::Task<> performPlanSwitch();

Q_SIGNALS:
    void changed();

private:
    void reloadMyPlan();
    QString shownOid() const;

    MyPlanDeps m_deps;
    bool m_needsReload = false;
    bool m_signedIn = false;
    bool m_busy = false;
    std::optional<QString> m_selectedOid;
    std::optional<QString> m_currentOid;
    qint64 m_deviceCount = 0;
    TaskScope m_tasks;
};

} // namespace vesk

#pragma once
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesk {

class AccountController;
class AccountEvents;
class ConfigValues;
struct ConfirmDialog;
class AccountPrompts;
class AnalyticsService;
class DialogService;
class LocalisationController;
class Navigator;
class RemoteConfig;

struct AccountPageDeps {
    AccountController &account;
    AccountPrompts &prompts;
    const RemoteConfig &config;
    DialogService &dialogs;
    Navigator &navigator;
    AnalyticsService &analytics;
    const LocalisationController &l10n;
    // Told when the page returned home after a deletion.
    AccountEvents &events;
    const ErrorReporter &errors;
};

// Asks whether the account is to be deleted: "delete" confirms (true).
ConfirmDialog buildDeleteAccountDialog(const LocalisationController &l10n, const ConfigValues &config);

// The account page: the greeting, the access type's badge, the plan card and
// plan list (handed in as parts) and the deletion of the account. A user who
// is not signed in gets the account-required prompt in place of the page.
class AccountPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The account route builds its state.")
    Q_PROPERTY(QString username READ username NOTIFY changed)
    Q_PROPERTY(QString greeting READ greeting NOTIFY changed)
    Q_PROPERTY(QString type READ type NOTIFY changed)
    Q_PROPERTY(QString typeLabel READ typeLabel NOTIFY changed)
    // "qrc:/..." of the type's badge picture; empty: the brand glyph.
    Q_PROPERTY(QString badgeImage READ badgeImage NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool deletionAllowed READ deletionAllowed NOTIFY changed)
    Q_PROPERTY(bool deleting READ deleting NOTIFY changed)
    // The plan card and the plan list, states of the plans feature.
    Q_PROPERTY(QObject *planCard READ planCard CONSTANT)
    Q_PROPERTY(QObject *myPlan READ myPlan CONSTANT)
public:
    AccountPageState(AccountPageDeps deps, QObject *parent = nullptr);

    // The route gives the page its parts once, before the view binds.
    void setParts(QObject *planCard, QObject *myPlan);
    QObject *planCard() const { return m_planCard; }
    QObject *myPlan() const { return m_myPlan; }

    QString username() const;
    QString greeting() const;
    QString type() const;
    QString typeLabel() const;
    QString badgeImage() const;
    bool signedIn() const;
    bool deletionAllowed() const;
    bool deleting() const { return m_deleting; }

    // The delete button: asks for confirmation, then deletes.
    Q_INVOKABLE void onDeleteAccountTap();
    QCoro::Task<> confirmAndDelete();
    // Deletes with the loading dialog and the result dialogs; nothing while a
    // deletion runs.
    QCoro::Task<> onDeleteAccountConfirmed();

Q_SIGNALS:
    void changed();

private:
    void onAccountChanged();
    void setDeleting(bool deleting);
    QCoro::Task<> showSuccessAndReturnHome();

    AccountPageDeps m_deps;
    QPointer<QObject> m_planCard;
    QPointer<QObject> m_myPlan;
    mutable std::optional<bool> m_deletionAllowed;
    bool m_deleting = false;
    // After a confirmed deletion the page only waits to be left.
    bool m_deleted = false;
    bool m_prompting = false;
    TaskScope m_tasks;
};

} // namespace vesk

#pragma once
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <exception>

namespace vesk {

class AccountController;
class AccountPrompts;
class AnalyticsService;
class AppContext;
class DialogService;
class ErrorReporter;
class LocalisationController;
class LoginPageState;
class Navigator;

struct DeviceListDeps {
    AccountController &account;
    AccountPrompts &prompts;
    AnalyticsService &analytics;
    const AppContext &context;
    DialogService &dialogs;
    Navigator &navigator;
    const LocalisationController &l10n;
    const ErrorReporter &errors;
};

// The device entries of the account. Opened by the user, it lists them from
// a status poll and unbinds one on the server; opened by a login that found
// every place taken ("max reached"), a chosen entry's place goes to this
// device through that login.
class DeviceListPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The unbind route builds its state.")
    // One map per entry: "name", "model", "system", "lastUsed" (texts),
    // "current" (this device's entry) and "loading" (its unbind runs).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool maxReached READ maxReached CONSTANT)
public:
    DeviceListPageState(DeviceListDeps deps, QVariantMap args, QObject *parent = nullptr);

    QVariantList rows() const;
    bool busy() const;
    bool maxReached() const { return m_maxReached; }

    Q_INVOKABLE void unbind(int row);

Q_SIGNALS:
    void changed();

private:
    void syncDeviceList();
    QCoro::Task<> fetchEntries();
    QCoro::Task<> unbindEntry(QString tid);
    QCoro::Task<> signInInPlaceOf(QString tid);
    QCoro::Task<> showUnbindError(std::exception_ptr error, bool popAfter);
    void setEntryLoading(const QString &tid, bool loading);

    DeviceListDeps m_deps;
    QPointer<LoginPageState> m_login;
    bool m_maxReached = false;
    QVariantList m_entries;
    bool m_loading = false;
    bool m_refreshPending = false;
    bool m_wasSignedIn = false;
    TaskScope m_tasks;
};

} // namespace vesk

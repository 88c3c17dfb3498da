#pragma once
#include "app/account/accessloader.h"
#include "app/foundation/viewservices.h"
#include "app/store/access.h"
#include "app/store/tokenload.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <exception>
#include <optional>

namespace vesk {

class AccountController;
class ApiClient;
class AppContext;
class LocalisationController;

// The shared state holder of the signed-in user's orders, enabled and
// disabled, newest payment first.
class AccessListController : public QObject, public AccessLoader {
    Q_OBJECT
    QML_NAMED_ELEMENT(Accesses)
    QML_SINGLETON
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantList enabled READ enabledMaps NOTIFY changed)
    Q_PROPERTY(QVariantList disabled READ disabledMaps NOTIFY changed)
public:
    // The one the composition root bound to the asking engine.
    static AccessListController *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<AccessListController>(engine); }
    AccessListController(ApiClient &api, AccountController &account, const AppContext &context,
                         const LocalisationController &l10n, QObject *parent = nullptr)
        : QObject(parent), m_api(api), m_account(account), m_context(context), m_l10n(l10n) {}

    bool loading() const { return m_load.running(); }
    QVariantMap response() const { return m_response; }
    const QList<Access> &enabledAccesses() const { return m_enabled; }
    const QList<Access> &disabledAccesses() const { return m_disabled; }
    QVariantList enabledMaps() const;
    QVariantList disabledMaps() const;

    // Loads the orders of the token; nothing while a load of the same token
    // runs. An answer that arrives after the account changed, the lists were
    // reset or a load of another token started is dropped.
    QCoro::Task<> loadAccesses(std::optional<QString> token) override;
    void resetAccesses();
    QCoro::Task<> handleAccessListError(std::exception_ptr error);

Q_SIGNALS:
    void changed();

private:
    // The load itself. The override above only hands it on: g++ 12 leaves
    // out the thunk through which the loader interface reaches an
    // overriding coroutine in unoptimised builds.
    QCoro::Task<> loadAccessesNow(std::optional<QString> token);

    ApiClient &m_api;
    AccountController &m_account;
    const AppContext &m_context;
    const LocalisationController &m_l10n;
    QVariantMap m_response;
    QList<Access> m_enabled;
    QList<Access> m_disabled;
    TokenLoad m_load;
};

// GET of the user's orders; throws ApiError or MessageError.
QCoro::Task<QVariantMap> fetchAccesses(ApiClient &api, QString token);

} // namespace vesk

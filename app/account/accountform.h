#pragma once
#include "app/account/phoneinput.h"
#include "app/foundation/taskscope.h"
#include "app/ui/dialogservice.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesk {

class AccessLoader;
class AccountController;
class AccountEvents;
class AdOverlayService;
class AnalyticsService;
class AppContext;
class BrandAssets;
class ErrorReporter;
class FlagSource;
class LocalisationController;
class Navigator;
class PhoneNumbers;
class RemoteConfig;
class SecureValueStore;
class ShareService;

// What the two steps of the account form (code, then credentials) need: the
// orders a finished form awaits, the advertisement overlay it shows, and the
// events it announces to the features above the account (the node list and
// its selection).
struct AccountFormDeps {
    AccountController &account;
    RemoteConfig &config;
    SecureValueStore &secure;
    AnalyticsService &analytics;
    AppContext &context;
    BrandAssets &brand;
    DialogService &dialogs;
    Navigator &navigator;
    const LocalisationController &l10n;
    const PhoneNumbers &phones;
    FlagSource &flags;
    const ErrorReporter &errors;
    AccessLoader &accesses;
    AdOverlayService &ads;
    AccountEvents &events;
    const ShareService &clipboard; // holds the launch parameters the sign-up reads
};

// What both steps of the account form share: the kind of form ("register"
// or "pass_set"), the identifier as e-mail text or phone number, and the
// method switch the configuration allows.
class AccountFormState : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(bool isPhone READ isPhone NOTIFY changed)
    // "phone" or "email": the first word of the form's kind-specific keys.
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(bool phoneMethodAllowed READ phoneMethodAllowed NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY changed)
    Q_PROPERTY(vesk::PhoneInputState *phone READ phone CONSTANT)
    // The brand logo; empty until it has been found.
    Q_PROPERTY(QString logo READ logo NOTIFY changed)
public:
    QString type() const { return m_type; }
    bool isPhone() const { return m_isPhone; }
    QString kind() const { return m_isPhone ? QStringLiteral("phone") : QStringLiteral("email"); }
    bool phoneMethodAllowed() const { return m_phoneMethodAllowed; }
    bool loading() const { return m_loading; }
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &text);
    PhoneInputState *phone() { return &m_phone; }
    QString logo() const { return m_logo; }

    Q_INVOKABLE void switchMethod();

Q_SIGNALS:
    void changed();

protected:
    AccountFormState(AccountFormDeps deps, const QVariantMap &args, QObject *parent);

    // The identifier the requests are given: the phone number's digits with
    // their dial code, or the trimmed text; none for a phone without a number.
    std::optional<QString> requestIdentifier() const;
    // The method switch and the countries again, from a configuration at
    // most a minute old.
    QCoro::Task<> refreshConfig();
    void setLoading(bool loading);
    // The error dialog of a failed step, titled by titleKey.
    DialogHandle showFailure(const QString &titleKey, const QString &message);
    bool isRegister() const { return m_type == QLatin1String("register"); }

    AccountFormDeps m_deps;
    TaskScope m_tasks;
    QString m_type;
    QString m_prev;
    std::optional<PhoneValue> m_routePhone;
    bool m_isPhone = false;
    bool m_phoneMethodAllowed = false;
    bool m_loading = false;
    QString m_identifier;
    PhoneInputState m_phone;
    QStringList m_allowed;
    QString m_logo;
};

// The code request's refusal for too many codes: a code sent earlier still holds.
inline const QString kOverLimit = QStringLiteral("over limit");

} // namespace vesk

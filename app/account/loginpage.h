#pragma once
#include "app/foundation/taskscope.h"
#include "app/foundation/user.h"
#include "app/ui/dialogservice.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>

namespace vesk {

class AccessLoader;
class AccountController;
class AccountEvents;
class AdOverlayService;
class AnalyticsService;
class ApiClient;
class BrandAssets;
class ErrorReporter;
class LocalisationController;
class Navigator;
class Preferences;
class RemoteConfig;
class SecureValueStore;

// What the login needs: the orders a sign-in awaits, the advertisement
// overlay it shows, and the events it announces to the features above the
// account (the node list).
struct LoginDeps {
    ApiClient &api;
    RemoteConfig &config;
    Preferences &prefs;
    SecureValueStore &secure;
    AnalyticsService &analytics;
    AccountController &account;
    DialogService &dialogs;
    Navigator &navigator;
    const LocalisationController &l10n;
    const ErrorReporter &errors;
    BrandAssets &brand;
    AccessLoader &accesses;
    AdOverlayService &ads;
    AccountEvents &events;
};

// The login page: checks the account, hands over to the device list when
// every device place is taken, signs in and returns to the page that asked.
class LoginPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The login route builds its state.")
    // The brand logo's resource address; empty until it is resolved.
    Q_PROPERTY(QString logo READ logo NOTIFY changed)
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY changed)
    Q_PROPERTY(QString password READ password NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showPassword READ showPassword NOTIFY changed)
    Q_PROPERTY(bool prefilled READ prefilled NOTIFY changed)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY changed)
    // Where the focus goes once the remembered credentials are in: "identifier", "password" or "login".
    Q_PROPERTY(QString initialFocus READ initialFocus NOTIFY changed)
public:
    LoginPageState(LoginDeps deps, QVariantMap args, QObject *parent = nullptr);

    QString logo() const { return m_logo; }
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &text);
    QString password() const { return m_password; }
    bool loading() const { return m_loading; }
    bool showPassword() const { return m_showPassword; }
    bool prefilled() const { return m_prefilled; }
    QStringList suggestions() const;
    QString initialFocus() const { return m_initialFocus; }

    Q_INVOKABLE void submitLogin();
    // A text change of the password field; a prefilled password is
    // discarded by any edit.
    Q_INVOKABLE void editPassword(const QString &text);
    // A key typed in the password field; while prefilled a printable key
    // replaces the whole remembered password. True when it was taken.
    Q_INVOKABLE bool passwordKey(const QString &text, bool enter, bool tab);
    Q_INVOKABLE void toggleShowPassword();
    // The field's text with a domain suggestion after its first at sign.
    Q_INVOKABLE QString withSuggestion(const QString &suggestion) const;
    Q_INVOKABLE void showUsernameRecovery();
    Q_INVOKABLE void openPasswordRecovery();
    Q_INVOKABLE void openRegister();

    // Signs in with the form's values, in place of the device entry `tid`
    // when one is given (the device list hands it over); true when signed in.
    QCoro::Task<bool> signInFromForm(std::optional<QString> tid);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> loadSavedCredentials();
    QCoro::Task<> refreshSuggestions();
    QCoro::Task<> checkThenSignIn();
    QCoro::Task<> onAccountChecked(QVariantList entries);
    QCoro::Task<> onSignedIn(User user, DialogHandle loadingDialog);
    void stopLoading();
    void showLoginFailed(const QString &message);
    void closeDownToPrev();

    LoginDeps m_deps;
    QString m_name; // the route's identifier
    QString m_prev;
    TaskScope m_tasks;
    QString m_identifier;
    QString m_password;
    QString m_savedPassword;
    bool m_loading = false;
    bool m_showPassword = false;
    bool m_prefilled = false;
    QStringList m_domains;
    QString m_initialFocus;
    QString m_logo;
};

} // namespace vesk

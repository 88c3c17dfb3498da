#pragma once
#include "app/account/accountform.h"
#include "app/account/requestoutcome.h"
#include "app/foundation/user.h"

#include <QTimer>

namespace vesk {

// The second step of the account form: the password, the code and, for a
// sign-up, the referral code and the newsletter agreement. Ends with the
// user signed in and the pages of the form closed.
class CredentialsPageState : public vesk::AccountFormState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The register route builds its state.")
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString referral READ referral WRITE setReferral NOTIFY changed)
    Q_PROPERTY(bool agreement READ agreement WRITE setAgreement NOTIFY changed)
    Q_PROPERTY(bool showPassword READ showPassword NOTIFY changed)
    Q_PROPERTY(int resendSeconds READ resendSeconds NOTIFY changed)
public:
    CredentialsPageState(AccountFormDeps deps, const QVariantMap &args, QObject *parent = nullptr);

    QString password() const { return m_password; }
    void setPassword(const QString &text);
    QString code() const { return m_code; }
    void setCode(const QString &text);
    QString referral() const { return m_referral; }
    void setReferral(const QString &text);
    bool agreement() const { return m_agreement; }
    void setAgreement(bool value);
    bool showPassword() const { return m_showPassword; }
    int resendSeconds() const { return m_resendSeconds; }

    Q_INVOKABLE void toggleShowPassword();
    Q_INVOKABLE void submitCredentials();
    Q_INVOKABLE void resendVerificationCode();

private:
    QCoro::Task<> readLaunchParameters();
    QCoro::Task<> submitSignUp();
    QCoro::Task<> submitPasswordReset();
    // Stops loading and shows a failure; true when the outcome is done.
    bool settle(const RequestOutcome<User> &outcome, const QString &failedTitleKey);
    QCoro::Task<> finishAccountForm(User user);
    QCoro::Task<> showSuccess(QString prefix, std::optional<QString> message);
    QCoro::Task<> resend();
    void startResendCountdown();
    void stopResendCountdown();
    void closeDownToPrev();

    std::optional<QString> m_channel;
    QString m_password;
    QString m_code;
    QString m_referral;
    bool m_agreement = true;
    bool m_showPassword = false;
    int m_resendSeconds = 0;
    QTimer m_countdown;
};

} // namespace vesk

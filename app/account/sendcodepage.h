#pragma once
#include "app/account/accountform.h"

#include <QStringList>

namespace vesk {

// The first step of the account form: a code is sent to the identifier,
// then the credentials step opens with it.
class SendCodePageState : public vesk::AccountFormState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The code route builds its state.")
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY changed)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY changed)
public:
    SendCodePageState(AccountFormDeps deps, const QVariantMap &args, QObject *parent = nullptr);

    bool codeSent() const { return m_codeSent; }
    QStringList suggestions() const;
    // The field's text with a domain suggestion after its first at sign.
    Q_INVOKABLE QString withSuggestion(const QString &suggestion) const;

    // The main button: the credentials step once a code went out, else a
    // code request unless one runs.
    Q_INVOKABLE void pressMain();
    Q_INVOKABLE void sendCodeFromStep();
    Q_INVOKABLE void openCredentialsStep();
    Q_INVOKABLE void openLogin();

private:
    QCoro::Task<> sendCode();

    bool m_codeSent = false;
    QStringList m_domains;
};

} // namespace vesk

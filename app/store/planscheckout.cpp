#include "app/store/planscontroller.h"

#include "app/account/accountcontroller.h"
#include "app/foundation/awaitnamed.h"
#include "app/store/checkout.h"

#include <QPointer>
#include <QScopeGuard>

namespace vesk {

QCoro::Task<PlansController::CheckoutOutcome> PlansController::checkout(QString method, OrderedMap fields) {
    // Tested and set before the first wait: a second checkout is dropped.
    if (m_checkoutBusy) co_return CheckoutOutcome{};
    m_checkoutBusy = true;
    emit changed();
    QPointer<PlansController> self(this);
    // Released on every way out, the session ending included.
    auto release = qScopeGuard([self] {
        if (!self || !self->m_checkoutBusy) return;
        self->m_checkoutBusy = false;
        emit self->changed();
    });
    ApiClient &api = m_api;
    const LocalisationController &l10n = m_l10n;
    const QString token = m_account.current() ? m_account.current()->token : QString();
    const QString account = currentAccount();
    std::exception_ptr failure;
    try {
        if (isStoreMethod(method)) {
            VESK_AWAIT_AS(QVariantMap data, requestStorePayment(api, l10n, token, method, fields));
            co_return CheckoutOutcome::doneWith(std::move(data));
        }
        if (method == QLatin1String("usdt")) {
            VESK_AWAIT_AS(QVariantMap answer, requestCryptoPayment(api, l10n, token, method, fields));
            if (self) rememberPayment(answer, method, account);
            co_return CheckoutOutcome::doneWith(std::move(answer));
        }
        const QVariant currency = fields.value(QStringLiteral("currency"));
        const QVariant pid = fields.value(QStringLiteral("pid"));
        VESK_AWAIT_AS(QVariantMap answer,
                      requestWebPayment(api, l10n, token,
                                        currency.isNull() ? std::nullopt : std::optional<QString>(currency.toString()),
                                        fields.value(QStringLiteral("link")).toString(), method,
                                        pid.isNull() ? std::nullopt : std::optional<QString>(pid.toString())));
        if (self) rememberPayment(answer, method, account);
        co_return CheckoutOutcome::doneWith(std::move(answer));
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self) co_return CheckoutOutcome{CheckoutOutcome::Kind::Failed, std::nullopt, failure};
    release.dismiss();
    m_checkoutBusy = false;
    emit changed();
    VESK_AWAIT_AS(const HandledFailure handled, handlePlansError(failure, false));
    co_return CheckoutOutcome::handled(handled);
}

QString PlansController::currentAccount() const {
    return m_account.current() ? m_account.current()->uid.value_or(QString()) : QString();
}

void PlansController::rememberPayment(QVariantMap &answer, const QString &method, const QString &account) {
    // The answer may leave the method out: the pending page still shows the
    // chosen one (a USDT payment its amount and address).
    if (!answer.contains(QStringLiteral("method"))) answer.insert(QStringLiteral("method"), method);
    const QString oid = answer.value(QStringLiteral("oid")).toString();
    if (!oid.isEmpty()) m_issuedPayments.insert(oid, IssuedPayment{answer, account});
}

std::optional<QVariantMap> PlansController::issuedPayment(const QString &oid) const {
    const auto it = m_issuedPayments.constFind(oid);
    if (oid.isEmpty() || it == m_issuedPayments.cend()) return std::nullopt;
    // An account that came in without a sign-out (a guest signing in) must
    // not be shown where and how much the one before it was to pay.
    if (it->account != currentAccount()) return std::nullopt;
    return it->answer;
}

} // namespace vesk

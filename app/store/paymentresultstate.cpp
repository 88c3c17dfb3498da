/*
 * Gives the payment result page its texts and actions from the arguments of its route. Texts are
 * looked up on each read, so passing on the language change signal is enough to refresh them. The
 * inquiry link is checked once, from the constructor, and stays hidden until the opener has
 * answered that it can be opened.
 */
#include "app/store/paymentresultstate.h"

#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/navigator.h"
#include "app/ui/urlopener.h"

#include <QPointer>

namespace vesk {

// An explicit false wins even when the status says "success".
bool paymentSucceeded(const PaymentStatusArgs &args) {
    if (args.success) return *args.success;
    return args.status == QLatin1String("success");
}

PaymentResultState::PaymentResultState(StoreScreenDeps deps, PaymentStatusArgs args, QObject *parent)
    : QObject(parent), m_deps(deps), m_args(std::move(args)), m_tasks(deps.errors) {
    connect(&m_deps.l10n, &LocalisationController::changed, this, &PaymentResultState::changed);
    m_tasks.start(checkInquiryLink());
}

UrlOrigin PaymentResultState::linkOrigin() const {
    // The configured link gets the user's values on the service's own hosts
    // (the opener decides); a link from outside is opened as it stands.
    return m_args.linkFromApp ? UrlOrigin::Config : UrlOrigin::Outside;
}

// For the status "success" and the suffix "_title" the keys are "payment_success_title", then
// "payment_not_receive_title", so a status without texts of its own reads as not received.
QString PaymentResultState::text(const QString &suffix) const {
    return m_deps.l10n.translateFirst({QStringLiteral("payment_") + m_args.status + suffix, QStringLiteral("payment_not_receive") + suffix});
}

QCoro::Task<> PaymentResultState::checkInquiryLink() {
    QPointer<PaymentResultState> self(this);
    if (!m_args.link || m_args.link->isEmpty()) co_return;
    VESK_AWAIT_AS(const bool can, m_deps.urls.canOpenUrl(*m_args.link, false, linkOrigin()));
    // The page may be closed during the wait; no member may be touched before this check.
    if (!self) co_return;
    m_inquiryOpenable = can;
    emit changed();
}

void PaymentResultState::goHome() {
    OpenRouteOptions o;
    o.go = true;
    m_deps.navigator.startOpenRoute(QStringLiteral("home"), o);
}

void PaymentResultState::goToAccount() {
    OpenRouteOptions o;
    o.go = true;
    m_deps.navigator.startOpenRoute(QStringLiteral("account"), o);
}

void PaymentResultState::openInquiry() {
    // Callable from QML whether or not the link is shown, so the link is checked again before it
    // is dereferenced.
    if (!m_args.link || m_args.link->isEmpty()) return;
    OpenUrlOptions o;
    o.type = QStringLiteral("launch_url_payment_inquiry");
    o.origin = linkOrigin();
    m_deps.urls.startOpenUrl(*m_args.link, o);
}

} // namespace vesk

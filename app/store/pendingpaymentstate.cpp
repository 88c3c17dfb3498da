#include "app/store/pendingpaymentstate.h"

#include "app/account/accountcontroller.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/store/accesslistcontroller.h"
#include "app/store/paymentmethods.h"
#include "app/ui/navigator.h"
#include "app/ui/noticehtml.h"
#include "app/ui/urlopener.h"
#include "platform/shareservice.h"

#include <QDateTime>
#include <QPointer>

namespace vesk {

QString usdtAmountText(qint64 millionths) {
    const bool negative = millionths < 0;
    const quint64 m = negative ? quint64(0) - quint64(millionths) : quint64(millionths);
    QString fraction = QStringLiteral("%1").arg(m % 1000000, 6, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    if (fraction.isEmpty()) fraction = QStringLiteral("0");
    return (negative ? QStringLiteral("-") : QString()) + QString::number(m / 1000000) + QLatin1Char('.') + fraction;
}

QString hmsText(qint64 milliseconds) {
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

PendingPaymentState::PendingPaymentState(StoreScreenDeps deps, PendingPayment payment, bool issued, QObject *parent)
    : QObject(parent), m_deps(deps), m_payment(std::move(payment)), m_tasks(deps.errors) {
    if (const auto link = m_deps.config.value(QStringLiteral("payment_inquiry_link")))
        // Only the order is filled in here: the user's token, uid and name
        // are left to the URL opener, which fills them only into addresses on
        // the service's own hosts.
        m_inquiryLink = QString(*link).replace(QStringLiteral("{{oid}}"), m_payment.orderId);
    m_remainingMs = m_payment.deadline - QDateTime::currentMSecsSinceEpoch();
    m_snackTimer.setSingleShot(true);
    m_snackTimer.setInterval(4000);
    connect(&m_snackTimer, &QTimer::timeout, this, [this] {
        m_snack.clear();
        emit changed();
    });
    connect(&m_deps.l10n, &LocalisationController::changed, this, &PendingPaymentState::changed);
    if (m_payment.orderId.isEmpty()) {
        // A payment without an order id is never polled: the page closes
        // (after it is on the stack, so that it is the page closed).
        m_finished = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_deps.navigator.currentName() == QLatin1String("paymentPending")) m_deps.navigator.pop();
            },
            Qt::QueuedConnection);
        return;
    }
    if (!issued) {
        // An order of no checkout of this run (a link named it): nothing to
        // wait for, so it was not received; the inquiry names that order.
        QMetaObject::invokeMethod(
            this, [this] { finish({{QStringLiteral("link"), m_inquiryLink}}, QStringLiteral("payment_not_receive"), false); },
            Qt::QueuedConnection);
        return;
    }
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &PendingPaymentState::pollPendingPayment);
    m_timer.start();
    m_tasks.start(checkInquiryLink());
}

QCoro::Task<> PendingPaymentState::checkInquiryLink() {
    QPointer<PendingPaymentState> self(this);
    if (m_inquiryLink.isEmpty()) co_return;
    VESK_AWAIT_AS(const bool can, m_deps.urls.canOpenUrl(m_inquiryLink, false, UrlOrigin::Config));
    if (!self) co_return;
    m_inquiryOpenable = can;
    emit changed();
}

QString PendingPaymentState::title() const {
    const QString kind = m_payment.qrCode ? QStringLiteral("qr_code") : QStringLiteral("pending");
    return m_deps.l10n.translateFirst({QStringLiteral("payment_") + m_payment.method + QLatin1Char('_') + kind + QStringLiteral("_title"),
                                       QStringLiteral("payment_") + kind + QStringLiteral("_title")});
}

QString PendingPaymentState::instruction(const QString &suffix) const {
    return m_deps.l10n.translate(QStringLiteral("payment_") + m_payment.method + suffix, {}, QString());
}

bool PendingPaymentState::alignsStart(const QString &text) const {
    return !isHtml(m_deps.config, text) && hasNumberedLines(text);
}

void PendingPaymentState::copyPayUrl() {
    m_deps.share.copyText(m_payment.payUrl);
    m_snack = m_deps.l10n.translate(QStringLiteral("clipboard_copied"), {{QStringLiteral("text"), m_payment.payUrl}});
    m_snackTimer.start();
    emit changed();
}

void PendingPaymentState::openInquiry() {
    OpenUrlOptions o;
    o.type = QStringLiteral("launch_url_payment_inquiry");
    o.origin = UrlOrigin::Config;
    m_deps.urls.startOpenUrl(m_inquiryLink, o);
}

void PendingPaymentState::finish(const QVariantMap &resultArgs, const QString &event, bool ownOrder) {
    if (m_finished) return;
    m_finished = true;
    m_timer.stop();
    if (m_deps.navigator.currentName() == QLatin1String("paymentPending")) {
        OpenRouteOptions o;
        o.replace = true;
        // The result page fills the user's values into the inquiry link of
        // an order of this run only; an id a link named is its text alone.
        if (ownOrder) o.extra = resultArgs;
        else o.query = resultArgs;
        m_deps.navigator.startOpenRoute(QStringLiteral("paymentStatus"), o);
    }
    m_deps.analytics.logEvent(event);
}

void PendingPaymentState::pollPendingPayment() {
    if (m_finished) return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_payment.deadline < now) {
        finish({{QStringLiteral("link"), m_inquiryLink}}, QStringLiteral("payment_not_receive"), true);
        return;
    }
    m_remainingMs = m_payment.deadline - now;
    qint64 every = 3;
    if (m_payment.expire) {
        emit changed();
        every = 5;
    }
    if ((m_remainingMs / 1000) % every != 0) return;
    m_tasks.start(reloadOrders());
}

QCoro::Task<> PendingPaymentState::reloadOrders() {
    QPointer<PendingPaymentState> self(this);
    if (!m_token) m_token = m_deps.account.current() ? m_deps.account.current()->token : QString();
    AccessListController &orders = m_deps.orders;
    VESK_AWAIT(orders.loadAccesses(*m_token));
    if (!self || m_finished) co_return;
    const QList<Access> &enabled = orders.enabledAccesses();
    const QString newest = enabled.isEmpty() ? QString() : enabled.first().oid.value_or(QString());
    // An empty order id matches nothing: an unpaid order is never reported paid.
    if (m_payment.orderId.isEmpty() || newest != m_payment.orderId) co_return;
    m_tasks.start(m_deps.account.refreshUserStatus());
    finish({{QStringLiteral("status"), QStringLiteral("success")}}, QStringLiteral("payment_success"), true);
}

} // namespace vesk

#pragma once
#include "app/foundation/taskscope.h"
#include "app/store/storeroutes.h"
#include "app/store/storescreendeps.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesk {

// A USDT amount in millionths as the shortest decimal text, at least one
// decimal place ("12.0", "12.5", "0.000001").
QString usdtAmountText(qint64 millionths);
// A duration as "H:MM:SS", hours uncapped; negative durations read 0.
QString hmsText(qint64 milliseconds);

// The state behind the pending payment page: how to pay, the QR code or the
// crypto address, the countdown, and the order polling that ends the page.
class PendingPaymentState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pending payment route builds its state.")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString alert READ alert NOTIFY changed)
    Q_PROPERTY(QString headnote READ headnote NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QString footnote READ footnote NOTIFY changed)
    Q_PROPERTY(QString method READ method CONSTANT)
    Q_PROPERTY(QString payUrl READ payUrl CONSTANT)
    Q_PROPERTY(bool qrCode READ qrCode CONSTANT)
    Q_PROPERTY(bool showAmount READ showAmount CONSTANT)
    Q_PROPERTY(QString amountText READ amountText CONSTANT)
    Q_PROPERTY(bool showAddress READ showAddress CONSTANT)
    Q_PROPERTY(bool hasCountdown READ hasCountdown CONSTANT)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY changed)
    Q_PROPERTY(bool inquiryVisible READ inquiryVisible NOTIFY changed)
    Q_PROPERTY(QString snackText READ snackText NOTIFY changed)
public:
    // issued: whether the payment came from a checkout of this run; a page
    // for any other order gives way to the not-received result with that
    // order's inquiry link, and one without an order id closes.
    PendingPaymentState(StoreScreenDeps deps, PendingPayment payment, bool issued, QObject *parent = nullptr);

    QString title() const;
    QString alert() const { return instruction(QStringLiteral("_inst_alert")); }
    QString headnote() const { return instruction(QStringLiteral("_inst_headnote")); }
    QString description() const { return instruction(QStringLiteral("_inst_desc")); }
    QString footnote() const { return instruction(QStringLiteral("_inst_footnote")); }
    QString method() const { return m_payment.method; }
    QString payUrl() const { return m_payment.payUrl; }
    bool qrCode() const { return m_payment.qrCode; }
    bool showAmount() const { return m_payment.method == QLatin1String("usdt") && m_payment.amount > 0; }
    QString amountText() const { return usdtAmountText(m_payment.amount); }
    bool showAddress() const { return m_payment.method == QLatin1String("usdt") && !m_payment.payUrl.isEmpty(); }
    bool hasCountdown() const { return m_payment.expire.has_value(); }
    QString remainingText() const { return hmsText(m_remainingMs); }
    bool inquiryVisible() const { return m_inquiryOpenable; }
    QString snackText() const { return m_snack; }
    QString inquiryLink() const { return m_inquiryLink; }

    // Whether a text is shown aligned to the start: plain and numbered.
    Q_INVOKABLE bool alignsStart(const QString &text) const;
    Q_INVOKABLE void copyPayUrl();
    Q_INVOKABLE void openInquiry();
    // One tick of the page's timer.
    void pollPendingPayment();

Q_SIGNALS:
    void changed();

private:
    QString instruction(const QString &suffix) const;
    QCoro::Task<> reloadOrders();
    QCoro::Task<> checkInquiryLink();
    // ownOrder: the order came from a checkout of this run.
    void finish(const QVariantMap &resultArgs, const QString &event, bool ownOrder);

    StoreScreenDeps m_deps;
    PendingPayment m_payment;
    QString m_inquiryLink;
    bool m_inquiryOpenable = false;
    qint64 m_remainingMs = 0;
    std::optional<QString> m_token; // the user's, kept from the first reload
    bool m_finished = false;
    QString m_snack;
    QTimer m_timer;
    QTimer m_snackTimer;
    TaskScope m_tasks;
};

} // namespace vesk

#pragma once
#include "app/foundation/taskscope.h"
#include "app/store/storeroutes.h"
#include "app/store/storescreendeps.h"
#include "app/ui/navigator.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// Whether a payment result reads as successful: the "success" argument when
// given, else the status "success".
bool paymentSucceeded(const PaymentStatusArgs &args);

// The state behind the payment result page: the outcome's texts, the way to
// the account page and, for an unsuccessful outcome, the inquiry link.
class PaymentResultState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The payment result route builds its state.")
    Q_PROPERTY(bool successful READ successful CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(bool inquiryVisible READ inquiryVisible NOTIFY changed)
public:
    // The inquiry link may come from a link from outside: that one is opened
    // as it stands, nothing filled in.
    PaymentResultState(StoreScreenDeps deps, PaymentStatusArgs args, QObject *parent = nullptr);

    bool successful() const { return paymentSucceeded(m_args); }
    QString title() const { return text(QStringLiteral("_title")); }
    QString message() const { return text(QStringLiteral("_msg")); }
    QString description() const { return text(QStringLiteral("_desc")); }
    bool inquiryVisible() const { return !successful() && m_inquiryOpenable; }

    // Back: home, in place of the whole stack.
    Q_INVOKABLE void goHome();
    Q_INVOKABLE void goToAccount();
    Q_INVOKABLE void openInquiry();

Q_SIGNALS:
    void changed();

private:
    QString text(const QString &suffix) const;
    UrlOrigin linkOrigin() const;
    QCoro::Task<> checkInquiryLink();

    StoreScreenDeps m_deps;
    PaymentStatusArgs m_args;
    bool m_inquiryOpenable = false;
    TaskScope m_tasks;
};

} // namespace vesk

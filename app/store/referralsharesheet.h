#pragma once
#include "app/foundation/taskscope.h"
#include "app/store/referralscreendeps.h"
#include "app/ui/appdialog.h"
#include "app/ui/dialogservice.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace vesk {

inline constexpr auto kReferralQrImage = "marvet_qr_code.png";

// The referral share sheet: copies or shares the share code and the link,
// and saves or shares the referral page's QR card as a picture. Every action
// logs "share" with its "method".
class ReferralShareSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The referral page builds its share sheet.")
    Q_PROPERTY(bool hasShareCode READ hasShareCode CONSTANT)
    Q_PROPERTY(QString shareCode READ shareCode CONSTANT)
    Q_PROPERTY(bool hasLink READ hasLink CONSTANT)
    Q_PROPERTY(bool hasQrValue READ hasQrValue CONSTANT)
public:
    // link is the text of the link actions, qrValue the one the QR actions
    // test; card is the view they capture.
    ReferralShareSheet(ReferralScreenDeps deps, std::optional<QString> shareCode, QString link, QString qrValue,
                       QPointer<QQuickItem> card, QObject *parent = nullptr);

    bool hasShareCode() const { return m_shareCode.has_value(); }
    QString shareCode() const { return m_shareCode.value_or(QString()); }
    bool hasLink() const { return !m_link.isEmpty(); }
    bool hasQrValue() const { return !m_qrValue.isEmpty(); }
    // The dialog the sheet is shown in.
    void setHolder(DialogHandle holder) { m_holder = holder; }

    Q_INVOKABLE void shareQrCode() { m_tasks.start(shareQrImage()); }
    Q_INVOKABLE void saveQrCode() { m_tasks.start(saveQrImage()); }
    Q_INVOKABLE void shareLink() { m_tasks.start(shareLinkText()); }
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void copyCode();
    Q_INVOKABLE void close() { m_holder.close(); }

    // The card as a picture in a private folder, handed to the desktop;
    // any failure ends it silently, without the event.
    QCoro::Task<> shareQrImage();
    QCoro::Task<> saveQrImage();
    QCoro::Task<> shareLinkText();

private:
    void copyAndConfirm(const QString &text, const char *what, const char *method);

    ReferralScreenDeps m_deps;
    std::optional<QString> m_shareCode;
    QString m_link;
    QString m_qrValue;
    QPointer<QQuickItem> m_card;
    DialogHandle m_holder;
    TaskScope m_tasks;
};

AppDialog buildReferralShareDialog(ReferralShareSheet *sheet);

} // namespace vesk

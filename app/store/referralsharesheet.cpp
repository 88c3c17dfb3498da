/*
 * Carries out the share sheet's actions: copying text, passing the link on, and saving or sharing
 * the QR card as an image. The copy actions finish at once through copyAndConfirm, while the
 * others are coroutines run in m_tasks that may outlast the sheet, so what they need after a wait
 * is copied first. m_holder is the dialog the sheet sits in and must be set before an action can
 * close it. The event is logged up front, except for QR sharing, which logs after the picture was
 * handed on.
 */
#include "app/store/referralsharesheet.h"

#include "app/foundation/analyticsservice.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/ui/snackbar.h"
#include "app/ui/viewimages.h"
#include "platform/imagefiles.h"
#include "platform/shareservice.h"

#include <QQuickItem>

namespace vesk {

namespace {
const QString kShare = QStringLiteral("share");
const QString kMethod = QStringLiteral("method");
} // namespace

ReferralShareSheet::ReferralShareSheet(ReferralScreenDeps deps, std::optional<QString> shareCode, QString link, QString qrValue,
                                       QPointer<QQuickItem> card, QObject *parent)
    : QObject(parent), m_deps(deps), m_shareCode(std::move(shareCode)), m_link(std::move(link)), m_qrValue(std::move(qrValue)),
      m_card(std::move(card)), m_tasks(deps.errors) {}

// what is a translation key whose text fills the clipboard message, so "referral_code" shows the
// translated name of the thing copied and not the code itself.
void ReferralShareSheet::copyAndConfirm(const QString &text, const char *what, const char *method) {
    m_deps.analytics.logEvent(kShare, {{kMethod, QLatin1String(method)}});
    m_deps.share.copyText(text);
    m_holder.close();
    const QString named = m_deps.l10n.translate(QLatin1String(what));
    m_deps.snackBar.show(m_deps.l10n.translate(QStringLiteral("clipboard_copied"), {{QStringLiteral("text"), named}}));
}

void ReferralShareSheet::copyLink() { copyAndConfirm(m_link, "referral_link", "link_copy"); }

void ReferralShareSheet::copyCode() {
    // Without a share code nothing is copied, logged or closed.
    if (m_shareCode) copyAndConfirm(*m_shareCode, "referral_code", "code_copy");
}

QCoro::Task<> ReferralShareSheet::shareLinkText() {
    const Liveness alive = m_tasks.liveness();
    const DialogHandle holder = m_holder;
    m_deps.analytics.logEvent(kShare, {{kMethod, QStringLiteral("link")}});
    ShareService &share = m_deps.share;
    VESK_AWAIT(share.shareText(m_link));
    // The liveness token is tested after the wait, so the dialog is closed from here only while
    // the sheet still exists.
    if (alive) holder.close();
}

QCoro::Task<> ReferralShareSheet::saveQrImage() {
    m_deps.analytics.logEvent(kShare, {{kMethod, QStringLiteral("qrcode_save")}});
    const QString file = QString::fromLatin1(kReferralQrImage);
    const QString message = m_deps.l10n.translate(QStringLiteral("qr_code_saved"), {{QStringLiteral("file"), file}});
    ViewImages &images = m_deps.viewImages;
    // Saving reports its own failure in the snack bar.
    VESK_AWAIT(images.saveViewImage(m_card, file, message, m_holder));
}

QCoro::Task<> ReferralShareSheet::shareQrImage() {
    // The sheet may close, and this object go, while the card is captured:
    // past each wait only copies are used.
    const ReferralScreenDeps deps = m_deps;
    const DialogHandle holder = m_holder;
    try {
        VESK_AWAIT_AS(const QImage image, captureViewImage(m_card));
        // A null image ends the action without closing the sheet, as does a failed write below.
        if (image.isNull()) co_return;
        VESK_AWAIT_AS(const FileOutcome written, deps.imageFiles.writeForSharing(image, QString::fromLatin1(kReferralQrImage)));
        if (!written.ok()) {
            logMessage(QStringLiteral("QR picture not shared: ") + written.error);
            co_return;
        }
        // The dialog may already have been closed during the capture or the write.
        if (holder.isOpen()) holder.close();
        VESK_AWAIT_AS(const bool handedOn, deps.share.shareFile(written.path));
        if (!handedOn) co_return;
        deps.analytics.logEvent(kShare, {{kMethod, QStringLiteral("qrcode")}});
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("QR picture not shared: ") + QString::fromUtf8(e.what()));
    }
}

AppDialog buildReferralShareDialog(ReferralShareSheet *sheet) {
    AppDialog d;
    d.contentSource = QStringLiteral("qrc:/Vesk/ReferralShareContent.qml");
    d.contentProperties = {{QStringLiteral("sheet"), QVariant::fromValue(sheet)}};
    // The dismiss button is hidden, so the close icon is turned on to leave a visible way out.
    d.hideDismissButton = true;
    d.showCloseIcon = true;
    return d;
}

} // namespace vesk

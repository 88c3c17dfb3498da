/*
 * Renders a live Qt Quick item to an image and saves it to the downloads folder. saveViewImage
 * awaits captureViewImage, passes a non-null image on to the file writer, then reports through the
 * snack bar. Both coroutines hold the view through a QPointer, because it can be destroyed while
 * they are suspended.
 */
#include "app/ui/viewimages.h"

#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/ui/snackbar.h"
#include "platform/imagefiles.h"

#include <QCoro/QCoroSignal>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSharedPointer>
#include <QtMath>

namespace vesk {

QCoro::Task<QImage> captureViewImage(QPointer<QQuickItem> view, std::chrono::milliseconds bound) {
    // Checked before rounding up: a view 300.4 by 0.5 is refused, while 300.4 by 120 is rendered
    // at 301 by 120.
    if (!view || !view->window() || view->width() < 1 || view->height() < 1) co_return QImage();
    // The item's own size as the target: pixel ratio 1 whatever the screen's.
    const QSize size(qCeil(view->width()), qCeil(view->height()));
    // Held across the wait, since this object both emits ready and carries the image read
    // afterwards.
    const QSharedPointer<QQuickItemGrabResult> grab = view->grabToImage(size);
    if (!grab) co_return QImage();
    // The grab completes with the window's next frame.
    QCoro::Task<std::optional<std::tuple<>>> rendered = qCoro(grab.data(), &QQuickItemGrabResult::ready, bound);
    const std::optional<std::tuple<>> done = co_await std::move(rendered);
    // An empty optional means the bound ran out before ready was emitted.
    if (!done) co_return QImage();
    co_return grab->image();
}

ViewImages::ViewImages(ImageFiles &files, SnackBar &snackBar, const LocalisationController &l10n)
    : m_files(files), m_snackBar(snackBar), m_l10n(l10n) {}

QCoro::Task<FileOutcome> ViewImages::saveViewImage(QPointer<QQuickItem> view, QString fileName, QString message,
                                                   DialogHandle holder) {
    VESK_AWAIT_AS(const QImage image, captureViewImage(view));
    // Starts as a failure, so a null image skips the write and still reaches the error branch
    // below.
    FileOutcome outcome = FileOutcome::failed(QStringLiteral("the view could not be captured"));
    if (!image.isNull()) {
        VESK_AWAIT_AS(outcome, m_files.saveToDownloads(image, fileName));
    }
    if (!outcome.ok()) {
        logMessage(QStringLiteral("Image not saved: ") + outcome.error);
        m_snackBar.show(m_l10n.translate(QStringLiteral("image_save_failed"), {{QStringLiteral("file"), fileName}}));
        co_return outcome;
    }
    // A view closed meanwhile has no dialog left to close and nobody to tell.
    if (!view || !view->window()) co_return outcome;
    holder.close();
    m_snackBar.show(message);
    co_return outcome;
}

} // namespace vesk

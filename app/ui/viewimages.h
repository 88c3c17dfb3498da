#pragma once
#include "app/ui/dialogservice.h"
#include "platform/fileoutcome.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>

#include <chrono>

class QQuickItem;

namespace vesk {

class ImageFiles;
class LocalisationController;
class SnackBar;

// The view as it is drawn now, rendered alone (nothing above it in the window)
// at pixel ratio 1: one image pixel per logical pixel. A null image when the
// view is gone or empty, is in no window, or its window did not render it
// within the bound (a window that is not shown never does).
QCoro::Task<QImage> captureViewImage(QPointer<QQuickItem> view, std::chrono::milliseconds bound = std::chrono::seconds(5));

// Pictures of views that the user keeps: a card captured and written as PNG
// into the downloads folder. The reusable half of every "save the image"
// button; the page names the view, the file and the message.
class ViewImages {
public:
    ViewImages(ImageFiles &files, SnackBar &snackBar, const LocalisationController &l10n);

    // Captures the view and writes it into the downloads folder (the
    // temporary folder when there is none) as fileName, a plain PNG name,
    // replacing an earlier file of that name. Once written, and while the
    // view is still shown, closes the dialog holding it through its own
    // handle (when one is given) and shows message in the snack bar (when not
    // empty). When nothing could be captured or written, the dialog stays and
    // the snack bar says the image was not saved ("image_save_failed"), with
    // the file name as {{file}}. Yields what became of the file; never throws.
    QCoro::Task<FileOutcome> saveViewImage(QPointer<QQuickItem> view, QString fileName, QString message,
                                           DialogHandle holder = {});

private:
    ImageFiles &m_files;
    SnackBar &m_snackBar;
    const LocalisationController &m_l10n;
};

} // namespace vesk

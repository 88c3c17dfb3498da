/*
 * Hooks that act on the window's next swapped frame, switched on by environment variables and
 * compiled to nothing when VESK_RELEASE is defined. installDevHooks reads its switches once and
 * makes no connection if none is set. markHomeFrame either prints at once or waits for a frame,
 * depending on visibility.
 */
#include "app/shell/devhooks.h"

#include "app/foundation/logsink.h"

#include <QCoreApplication>
#include <QImage>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace vesk {

void installDevHooks(QQuickWindow *window) {
#ifdef VESK_RELEASE
    Q_UNUSED(window);
#else
    if (!window) return;
    const bool mark = qEnvironmentVariableIsSet("VESK_FIRST_FRAME_MARK");
    const bool quitAfter = qEnvironmentVariableIsSet("VESK_QUIT_AFTER_FIRST_FRAME");
    const QString shot = qEnvironmentVariable("VESK_SCREENSHOT");
    if (!mark && !quitAfter && shot.isEmpty()) return;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, mark, quitAfter, shot] {
        if (mark) {
            std::printf("first-frame\n");
            std::fflush(stdout);
        }
        // Posted to the next turn of the event loop, so the rest of this handler runs before the
        // exit.
        if (quitAfter) QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        if (!shot.isEmpty()) {
            const int delayMs = qEnvironmentVariableIntValue("VESK_SCREENSHOT_DELAY_MS");
            // Unset, non-numeric, zero and negative delays all give 3000 ms; 500 gives 500 ms.
            // With the window as context, the timer's callback is dropped if the window is
            // destroyed first.
            QTimer::singleShot(delayMs > 0 ? delayMs : 3000, window, [window, shot] {
                const QImage image = window->grabWindow();
                if (image.save(shot, "PNG")) logMessage(QStringLiteral("Screenshot saved: ") + shot);
                else logMessage(QStringLiteral("Screenshot could not be saved: ") + shot);
            });
        }
    }, Qt::SingleShotConnection);
#endif
}

void markHomeFrame(QQuickWindow *window) {
#ifdef VESK_RELEASE
    Q_UNUSED(window);
#else
    // One flag for the process, whatever the window. It is set only after the checks pass, so a
    // call with a null window doesn't use up the mark.
    static bool marked = false;
    if (!window || marked || !qEnvironmentVariableIsSet("VESK_HOME_FRAME_MARK")) return;
    marked = true;
    const auto print = [] {
        std::printf("home-frame\n");
        std::fflush(stdout);
    };
    // A shown window has just drawn the home screen; a hidden one draws it
    // once it shows.
    if (window->isVisible()) {
        print();
        return;
    }
    QObject::connect(window, &QQuickWindow::frameSwapped, window, print, Qt::SingleShotConnection);
#endif
}

} // namespace vesk

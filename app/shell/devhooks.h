#pragma once

class QQuickWindow;

namespace vesk {

// Development aids driven by the environment, absent from a release build:
//   VESK_SCREENSHOT=PATH      saves a picture of the window a few seconds after it first shows
//   VESK_FIRST_FRAME_MARK=1   prints "first-frame" on stdout when the first frame is drawn
//   VESK_QUIT_AFTER_FIRST_FRAME=1  quits right after that (start-up measurements)
//   VESK_HOME_FRAME_MARK=1    prints "home-frame" on stdout when the home screen's first frame is drawn
void installDevHooks(QQuickWindow *window);
// Called once the home screen's first frame was drawn, or with a window that
// draws none yet (then its next frame is the first); later calls do nothing.
void markHomeFrame(QQuickWindow *window);

} // namespace vesk

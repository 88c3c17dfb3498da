#pragma once

class QQuickWindow;

namespace vesk {

// Development aids driven by the environment, absent from a release build:
//   VESK_SCREENSHOT=PATH      saves a picture of the window a few seconds after it first shows
//   VESK_FIRST_FRAME_MARK=1   prints "first-frame" on stdout when the first frame is drawn
//   VESK_QUIT_AFTER_FIRST_FRAME=1  quits right after that (start-up measurements)
void installDevHooks(QQuickWindow *window);

} // namespace vesk

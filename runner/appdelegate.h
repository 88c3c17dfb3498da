#pragma once
#include <QObject>

namespace vesk {

class LinkSource;

// The runner's answers to the desktop: keep running without windows, bring
// the windows back on reopen, hand links to the application's link source.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static bool shouldTerminateAfterLastWindowClosed() { return false; }
    // Shows, raises and activates every window when none is visible.
    static bool reopenWindows();
    // Hands a link over to the application's link source; false when there is none.
    static bool forwardLink(LinkSource &links, const QString &link);
};

} // namespace vesk

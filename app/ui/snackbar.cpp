/*
 * Holds one message whose visibility is simply whether the single-shot timer is running.
 */
#include "app/ui/snackbar.h"

namespace vesk {

SnackBar::SnackBar(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SnackBar::changed);
}

void SnackBar::show(const QString &text, std::chrono::milliseconds duration, QColor background) {
    if (text.isEmpty()) return;
    m_text = text;
    m_background = background;
    // Starting again restarts the full time, and precedes the signal because shown reads the
    // timer.
    m_timer.start(duration);
    emit changed();
}

void SnackBar::hide() {
    if (!m_timer.isActive()) return;
    m_timer.stop();
    emit changed();
}

} // namespace vesk

/*
 * Holds non-empty links until attach() takes them in one swap, after which deliver() emits each
 * link directly.
 */
#include "platform/linksource.h"

namespace vesk {

void LinkSource::deliver(const QString &link) {
    if (link.isEmpty()) return;
    if (!m_attached) {
        m_pending << link;
        return;
    }
    emit linkReceived(link);
}

QStringList LinkSource::attach() {
    m_attached = true;
    QStringList out;
    out.swap(m_pending);
    return out;
}

} // namespace vesk

/*
 * Holds one asynchronously compiled QML component; after release() clears the QPointer, start()
 * can compile again.
 */
#include "app/shell/pagepreload.h"

#include <QQmlComponent>

namespace vesk {

void PagePreload::start(QQmlEngine &engine, const QUrl &source) {
    if (m_component) return;
    m_component = new QQmlComponent(&engine, source, QQmlComponent::Asynchronous, this);
}

void PagePreload::release() { delete m_component.data(); }

} // namespace vesk

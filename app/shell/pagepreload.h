#pragma once
#include <QObject>
#include <QPointer>
#include <QUrl>

class QQmlComponent;
class QQmlEngine;

namespace vesk {

// A page's view compiled on the engine's loader thread before the page is
// first shown, so that showing it only builds its objects. The engine reuses
// the compiled view while this holds it.
class PagePreload : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts compiling the view at source; returns at once. A second call
    // while one is held does nothing.
    void start(QQmlEngine &engine, const QUrl &source);
    // Lets go of the compiled view, before its engine goes.
    void release();

private:
    QPointer<QQmlComponent> m_component;
};

} // namespace vesk

/*
 * Keeps, as a child object of each engine, a table from a type's class name to its bound service.
 * Binding creates the table when needed; lookup only searches for it.
 */
#include "app/foundation/viewservices.h"

#include <QHash>
#include <QPointer>
#include <QQmlEngine>

namespace vesk {

namespace {
// Lives as a child of its engine, so the bindings end with the engine.
class ViewServiceTable : public QObject {
public:
    using QObject::QObject;
    // A service destroyed early reads as null here, so the lookup stops with the type's name
    // instead of returning a dangling pointer.
    QHash<QByteArray, QPointer<QObject>> services;
};

// ViewServiceTable has no Q_OBJECT, hence dynamic_cast.
ViewServiceTable *tableOf(QQmlEngine &engine, bool create) {
    for (QObject *child : engine.children())
        if (auto *table = dynamic_cast<ViewServiceTable *>(child)) return table;
    return create ? new ViewServiceTable(&engine) : nullptr;
}
} // namespace

void bindViewService(QQmlEngine &engine, const QMetaObject &type, QObject *service) {
    if (!service) qFatal("A null service was bound for %s", type.className());
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    tableOf(engine, true)->services.insert(QByteArray(type.className()), service);
}

QObject *boundViewService(QQmlEngine *engine, const QMetaObject &type) {
    ViewServiceTable *table = engine ? tableOf(*engine, false) : nullptr;
    QObject *service = table ? table->services.value(QByteArray(type.className())).data() : nullptr;
    if (!service) qFatal("No %s was bound to this view's engine", type.className());
    return service;
}

} // namespace vesk

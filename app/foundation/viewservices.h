#pragma once
#include <QMetaObject>
#include <QObject>

#include <type_traits>

class QJSEngine;
class QQmlEngine;

namespace vesk {

// The services the views of one QML engine see as singletons. The composition
// root binds each to the engine before it loads a view; the singleton's
// create() reads it back from the engine that asks, so two engines never
// share a service by accident and nothing is looked up process-wide.

// Hands a service to an engine under its type. The object stays owned by its
// creator: the engine never deletes it.
void bindViewService(QQmlEngine &engine, const QMetaObject &type, QObject *service);
template <class T> void bindViewService(QQmlEngine &engine, T &service) {
    // Qt 6.4 builds a singleton it can construct itself rather than ask its
    // create(), and the views would see another object than the bound one.
    static_assert(!std::is_default_constructible_v<T>, "a view service must not be default-constructible");
    bindViewService(engine, T::staticMetaObject, &service);
}

// The service bound under a type. A view that asks for one nobody bound is a
// wiring fault of the application: it stops the process with the type's name.
QObject *boundViewService(QQmlEngine *engine, const QMetaObject &type);
template <class T> T *boundViewService(QQmlEngine *engine) {
    return static_cast<T *>(boundViewService(engine, T::staticMetaObject));
}

} // namespace vesk

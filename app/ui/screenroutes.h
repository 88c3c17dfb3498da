#pragma once
#include "app/ui/routeparams.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vesk {

// One named page of the application: its view, how its arguments are read
// from a navigation, and the state object its view shows.
struct ScreenRoute {
    QString name;
    QString source; // the page's QML
    // The page's arguments; throws when the parameters cannot be read (the
    // router then shows the not-found page). Unset: no arguments.
    std::function<QVariantMap(const RouteParams &)> arguments;
    // The screen state, owned by the page; unset: the view needs none.
    std::function<QObject *(const QVariantMap &args, QObject *parent)> makeState;
};

// The pages each feature registers; routes nobody registered show the
// placeholder page.
class ScreenRoutes {
public:
    // A later registration of a name replaces the earlier one.
    void add(ScreenRoute route) { m_routes.insert(route.name, std::move(route)); }
    const ScreenRoute *find(const QString &name) const {
        const auto it = m_routes.constFind(name);
        return it == m_routes.cend() ? nullptr : &it.value();
    }
    QStringList names() const { return m_routes.keys(); }

private:
    QHash<QString, ScreenRoute> m_routes;
};

} // namespace vesk

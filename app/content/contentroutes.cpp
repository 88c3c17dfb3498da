/*
 * Registers the FAQ and recommended-sites pages, each with its QML source and a factory for its
 * state object. For the FAQ, the route parameters are first reduced to an argument map, from which
 * the factory then builds the state. The factories hold their own copy of the dependencies, but
 * that copy consists largely of references, so the services must outlive the registered routes.
 */
#include "app/content/contentroutes.h"

#include "app/content/faqstate.h"
#include "app/content/topsitesstate.h"
#include "app/ui/screenroutes.h"

namespace vesk {

void registerContentRoutes(ScreenRoutes &routes, ContentScreenDeps deps) {
    routes.add({QStringLiteral("faq"), QStringLiteral("qrc:/Vesk/FaqPage.qml"),
                [](const RouteParams &p) {
                    return QVariantMap{{QStringLiteral("title"), optionalValue(p.text(QStringLiteral("title")))},
                                       {QStringLiteral("contain"), p.flag(QStringLiteral("contain")).value_or(false)}};
                },
                [deps](const QVariantMap &args, QObject *parent) -> QObject * {
                    // A null title is passed on as no title at all, which keeps it apart from an
                    // empty text.
                    const QVariant title = args.value(QStringLiteral("title"));
                    return new FaqState(deps, title.isNull() ? std::nullopt : std::optional<QString>(title.toString()),
                                        args.value(QStringLiteral("contain")).toBool(), parent);
                }});
    // The page of its own never closes itself; the dialog after a connect
    // is the sites dialog's.
    routes.add({QStringLiteral("topSites"), QStringLiteral("qrc:/Vesk/TopSitesPopup.qml"), {},
                [deps](const QVariantMap &, QObject *parent) -> QObject * { return new TopSitesState(deps, false, std::chrono::seconds(1), parent); }});
}

} // namespace vesk

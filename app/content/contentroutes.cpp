#include "app/content/contentroutes.h"

#include "app/foundation/appcontext.h"
#include "app/ui/screenroutes.h"

namespace vesk {

namespace {
const QString kPlaceholder = QStringLiteral("qrc:/Vesk/PlaceholderPage.qml");
} // namespace

void registerContentRoutes(ScreenRoutes &routes, AppContext &context) {
    routes.add({QStringLiteral("faq"), kPlaceholder,
                [](const RouteParams &p) {
                    return QVariantMap{{QStringLiteral("title"), optionalValue(p.text(QStringLiteral("title")))},
                                       {QStringLiteral("contain"), p.flag(QStringLiteral("contain")).value_or(false)}};
                },
                {}});
    routes.add({QStringLiteral("topSites"), kPlaceholder,
                [](const RouteParams &) { return QVariantMap{{QStringLiteral("shownAfterConnecting"), false}}; }, {}});
    AppContext *ctx = &context;
    routes.add({QStringLiteral("about"), kPlaceholder,
                [ctx](const RouteParams &) {
                    return QVariantMap{
                        {QStringLiteral("logo"), ctx->fillTemplate(QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png"))}};
                },
                {}});
    for (const char *name : {"contact"})
        routes.add({QLatin1String(name), kPlaceholder, {}, {}});
}

} // namespace vesk

#include "app/content/contentroutes.h"

#include "app/ui/screenroutes.h"

namespace vesk {

namespace {
const QString kPlaceholder = QStringLiteral("qrc:/Vesk/PlaceholderPage.qml");
} // namespace

void registerContentRoutes(ScreenRoutes &routes) {
    routes.add({QStringLiteral("faq"), kPlaceholder,
                [](const RouteParams &p) {
                    return QVariantMap{{QStringLiteral("title"), optionalValue(p.text(QStringLiteral("title")))},
                                       {QStringLiteral("contain"), p.flag(QStringLiteral("contain")).value_or(false)}};
                },
                {}});
    routes.add({QStringLiteral("topSites"), kPlaceholder,
                [](const RouteParams &) { return QVariantMap{{QStringLiteral("shownAfterConnecting"), false}}; }, {}});
}

} // namespace vesk

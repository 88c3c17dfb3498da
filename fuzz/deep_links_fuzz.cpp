// Deep links and the route arguments they carry: what a link asks the
// router for, and the parameters a page reads from it.
#include "app/shell/deeplinkplan.h"
#include "app/ui/routeparams.h"
#include "fuzzsupport.h"

#include <QUrl>

#include <cstdlib>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::startApplication(false);
    if (size < 1) return 0;
    const QString link = fuzz::text(data + 1, size - 1);
    const DeepLinkPlan plan = planDeepLink(link, QStringLiteral("2.3.0"), data[0] & 1);
    if (plan.path && !plan.path->startsWith(QLatin1Char('/'))) std::abort();
    if (plan.path) {
        const RouteParams params = RouteParams::from(QUrl(plan.target), QVariant());
        for (auto it = params.values.cbegin(); it != params.values.cend(); ++it) {
            optionalWholeNumber(params.text(it.key()));
            params.flag(it.key());
        }
        // Links never set where a page goes back to.
        if (routePrev(params, QStringLiteral("home")) != QLatin1String("home")) std::abort();
    }
    for (const DeepLinkPush &push : plan.pushes) RouteParams::from(QUrl(), push.params);
    return 0;
}

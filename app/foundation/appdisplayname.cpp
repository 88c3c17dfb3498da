/*
 * Builds a list of translation keys from the most specific to the most general and lets the
 * controller take the first it holds. The fallback text is worked out beforehand, from a small
 * table by language or else from the "app_name" translation.
 */
#include "app/foundation/appdisplayname.h"

#include "app/foundation/appcontext.h"
#include "app/foundation/localisationcontroller.h"

#include <QHash>

namespace vesk {

QString resolveAppDisplayName(const LocalisationController &l10n, const AppContext &context) {
    const LocalisationController *localisation = &l10n;
    const QString source = context.clipboardSource();
    QStringList keys;
    auto add = [&keys](const QString &key) {
        if (!keys.contains(key)) keys << key;
    };
    // For the source "a|b" the order is app_name_a|b, app_name_a, app_name_b, app_name_marvet. For
    // "marvet" all the steps give the same key, which add keeps once.
    add(QStringLiteral("app_name_") + source);
    for (const QString &part : source.split(QLatin1Char('|'))) add(QStringLiteral("app_name_") + part);
    add(QStringLiteral("app_name_marvet"));

    static const QHash<QString, QString> builtIn = {
        {QStringLiteral("en"), QStringLiteral("MarvetVPN")},
        {QStringLiteral("zh_hans"), QStringLiteral("马维特加速器")},
    };
    std::optional<QString> fallback;
    const auto found = builtIn.constFind(localisation->language());
    if (found != builtIn.cend()) fallback = found.value();
    // The "default" entry of the built-in table is none.
    if (!fallback) fallback = localisation->translate(QStringLiteral("app_name"));
    return localisation->translateFirst(keys, {}, fallback);
}

} // namespace vesk

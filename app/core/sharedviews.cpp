/*
 * Gives QML the shared pieces that depend on application state, such as page actions, the brand
 * icon and glyph texts. pageFrameActions() offers entries marked by a kind, and runFrameAction()
 * takes that kind back and starts the matching host recheck. Both go through the NavDeps hooks,
 * which must be set by then.
 */
#include "app/core/sharedviews.h"

#include "app/core/navdeps.h"
#include "app/core/screenstate.h"

#include <QFile>
#include <QHash>

namespace vesk {

SharedViews *SharedViews::instance() {
    static SharedViews *views = new SharedViews();
    return views;
}

QVariantList SharedViews::pageFrameActions() const {
    auto &deps = NavDeps::instance();
    QVariantList out;
    // The two conditions are independent, so the list can hold no entry, one or both.
    if (!deps.hostChosen() && !deps.apiHost().isEmpty())
        out << QVariantMap{{QStringLiteral("kind"), QStringLiteral("recheck")}, {QStringLiteral("codePoint"), kGlyphRecheck}};
    if (!deps.apiHostInList())
        out << QVariantMap{{QStringLiteral("kind"), QStringLiteral("serviceReset")},
                           {QStringLiteral("codePoint"), kGlyphServiceReset}};
    return out;
}

void SharedViews::runFrameAction(const QString &kind) {
    if (kind == QLatin1String("recheck")) NavDeps::instance().recheckHosts(false);
    else if (kind == QLatin1String("serviceReset")) NavDeps::instance().recheckHosts(true);
}

QString SharedViews::brandIconSource() const {
    const QString path = navFillTemplate(QStringLiteral("assets/images/alias/{{source}}/icon.png"));
    // Identity values are ours, but a path still must not leave the bundle.
    if (path.contains(QLatin1String("..")) || path.contains(QLatin1String("{{"))) return {};
    // QFile needs the ":/" form of a resource path and QML the "qrc:/" form. An empty result means
    // there is no icon to show.
    if (!QFile::exists(QStringLiteral(":/") + path)) return {};
    return QStringLiteral("qrc:/") + path;
}

QString SharedViews::glyph(int codePoint) const {
    static const QHash<int, int> equivalents{
        {0xF0532, 0xE316}, {0xF052F, 0xE313}, {0xF0586, 0xE163}, {0xF85A, 0xE157}, {0xF37D, 0xE8D1},
        {0xF6A8, 0xE1B1},  {0xF6DF, 0xE875},  {0xF88B, 0xE879},  {0xF88A, 0xE890},
    };
    // A code point that is not in the table is used as it stands. fromUcs4() makes a surrogate
    // pair for values above 0xFFFF, which a single QChar could not hold.
    const char32_t cp = char32_t(equivalents.value(codePoint, codePoint));
    return QString::fromUcs4(&cp, 1);
}

QString SharedViews::translate(const QString &key) const { return navTranslate(key); }

// The vesk:: prefix selects the free function; without it the method would call itself without
// end.
double SharedViews::loadingButtonWidth(double t) const { return vesk::loadingButtonWidth(t); }
bool SharedViews::loadingButtonShowsLabel(double t) const { return vesk::loadingButtonShowsLabel(t); }

} // namespace vesk

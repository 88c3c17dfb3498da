/*
 * Supplies the built-in readers behind NavDeps and the shorthands that call through them. The
 * single instance is filled with defaults on first use, and callers may then replace individual
 * functions. Because the shorthands look the function up on every call, a replacement takes effect
 * at once. Configuration values come from a process-wide map that setNavConfig fills.
 */
#include "app/shell/navdeps.h"

#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/filltemplate.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/serviceregistry.h"

#include <QRegularExpression>

namespace vesk {

namespace {
QVariantMap &configMap() {
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static QVariantMap map;
    return map;
}

// Assigns every member, which is what lets reset() undo any replacement; a new member needs a
// default here too, as calling an empty std::function throws.
void installDefaults(NavDeps &d) {
    d.translate = [](const QString &key, const std::optional<QString> &fallback) {
        return vesk::translate(key, {}, fallback);
    };
    d.translateFirst = [](const QStringList &keys, const std::optional<QString> &fallback) {
        return vesk::translateFirst(keys, {}, fallback);
    };
    d.fillTemplate = [](const QString &text) { return vesk::fillTemplate(text); };
    d.configValue = [](const QString &key) -> std::optional<QString> {
        const auto it = configMap().constFind(key);
        // An absent key gives nullopt, while a key that is present with an empty value gives an
        // empty string, so callers can tell the two apart.
        if (it == configMap().constEnd()) return std::nullopt;
        return it->toString();
    };
    d.appVersion = [] { return AppContext::instance().version().value_or(QString()); };
    d.appStoreMode = [] { return AppContext::instance().appStoreMode(); };
    d.appReviewSwitch = [] { return false; };
    d.isSignedIn = [] { return false; };
    d.userType = []() -> std::optional<QString> { return std::nullopt; };
    d.bundleId = [] { return AppContext::instance().bundleID().value_or(QString()); };
    d.channel = [] { return AppContext::channel(); };
    d.logEvent = [](const QString &event, const QVariantMap &params) {
        // Events are dropped silently when no analytics service is registered.
        if (auto analytics = ServiceRegistry::instance().get<AnalyticsService>()) analytics->logEvent(event, params);
    };
    d.logScreenView = [](const QString &screen) {
        if (auto analytics = ServiceRegistry::instance().get<AnalyticsService>()) analytics->logScreenView(screen);
    };
    d.isHtml = [](const QString &text) {
        static const QRegularExpression closingTag(QStringLiteral("</[A-Za-z][A-Za-z0-9]*\\s*>"));
        // Only a closing tag counts: "<b>Hi</b>" is HTML, while "a < b" and a lone "<br>" are
        // plain text.
        return !text.isEmpty() && closingTag.match(text).hasMatch();
    };
    d.apiHost = [] { return QString(); };
    d.hostChosen = [] { return true; };
    d.apiHostInList = [] { return true; };
    d.signOut = [] {};
    d.confirmRepairNetwork = [] {};
    d.recheckHosts = [](bool) {};
}
} // namespace

NavDeps &NavDeps::instance() {
    static NavDeps deps = [] {
        NavDeps d;
        installDefaults(d);
        return d;
    }();
    return deps;
}

void NavDeps::reset() {
    // Reassigned in place, so references obtained from instance() earlier stay valid.
    installDefaults(instance());
    configMap().clear();
}

// Replaces the whole map; keys missing from the new values are gone.
void setNavConfig(const QVariantMap &values) { configMap() = values; }

QString navTranslate(const QString &key, const std::optional<QString> &fallback) {
    return NavDeps::instance().translate(key, fallback);
}

QString navTranslateFirst(const QStringList &keys, const std::optional<QString> &fallback) {
    return NavDeps::instance().translateFirst(keys, fallback);
}

QString navFillTemplate(const QString &text) { return NavDeps::instance().fillTemplate(text); }

std::optional<QString> navConfigValue(const QString &key) { return NavDeps::instance().configValue(key); }

} // namespace vesk

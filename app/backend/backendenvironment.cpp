/*
 * Keeps one process-wide table of functions through which backend code reaches the application
 * core, and reads secure values as JSON through it. The table is filled with the core's own
 * functions at its first use. Callers get a reference to the table itself, so a replaced function
 * takes effect for every later call, the JSON reader's included.
 */
#include "app/backend/backendenvironment.h"

#include "app/foundation/appcontext.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/securevaluestore.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonArray>

namespace vesk {

namespace {

BackendEnvironment defaults() {
    BackendEnvironment env;
    env.readSecureValue = [](const QString &key) { return vesk::readSecureValue(key); };
    env.writeSecureValue = [](const QString &key, const std::optional<QString> &value) { return vesk::writeSecureValue(key, value); };
    // Asked anew at each call, so a language changed later is seen.
    env.language = [] { return AppContext::instance().lang(); };
    env.version = [] { return AppContext::instance().version().value_or(QString()); };
    env.bundleId = [] { return AppContext::instance().bundleID().value_or(QString()); };
    env.translate = [](const QString &key, const QVariantMap &params) { return vesk::translate(key, params); };
    env.hasTranslation = [](const QString &key) {
        // Without a localisation holder no key counts as translated.
        const LocalisationController *l10n = findLocalisation();
        return l10n && l10n->tables().value(l10n->language()).contains(key);
    };
    env.foreground = [] {
        // A process with only a core application has no application state to ask and counts as in
        // the background.
        return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
               QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
    return env;
}

} // namespace

BackendEnvironment &backendEnvironment() {
    static BackendEnvironment env = defaults();
    return env;
}

// Assigns into the same object, so references handed out earlier stay valid.
void resetBackendEnvironment() { backendEnvironment() = defaults(); }

QCoro::Task<std::optional<QJsonValue>> readSecureJsonValue(const QString &key) {
    const std::optional<QString> text = co_await backendEnvironment().readSecureValue(key);
    if (!text) co_return std::nullopt;
    // Wrapped so a bare value (a number, a text) decodes like an object does.
    QJsonParseError error;
    // The text 5 is parsed as [5] and gives 5. An empty text gives no element and "1,2" gives two,
    // so both end as none.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text->toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) co_return std::nullopt;
    co_return doc.array().at(0);
}

} // namespace vesk

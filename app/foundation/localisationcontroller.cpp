/*
 * Picks a language at start-up, keeps one text table per language and turns keys into filled
 * texts. Two sources feed the tables: JSON resources read on a later event-loop pass, and backend
 * entries merged whenever they come. Lookups read the tables synchronously and fall back to a
 * default or a key. A language switch, or new texts for the current language, emits viewsChanged
 * and then changed, which tells views to ask again.
 */
#include "app/foundation/localisationcontroller.h"

#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/logsink.h"
#include "app/foundation/preferences.h"
#include "app/foundation/signalwait.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace vesk {

namespace {
QString optionalText(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }
} // namespace

const QStringList &LocalisationController::supportedLanguages() {
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("zh_hans")};
    return codes;
}

LocalisationController::LocalisationController(Preferences &prefs, AnalyticsService &analytics, AppContext &context,
                                               const ErrorReporter &errors, const QString &systemLocaleName, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_analytics(analytics), m_context(context), m_tasks(errors) {
    // setLanguage covers only the member and analytics, so the context is given the code
    // separately, here and in switchLanguage.
    const QString code = chooseLanguage(prefs.value(QStringLiteral("langCode")), systemLocaleName);
    setLanguage(code);
    m_context.setLang(code);
    // The tables load after construction, so a backend translation that
    // arrives first keeps its place.
    QTimer::singleShot(0, this, [this] {
        for (const QString &c : supportedLanguages()) m_tasks.start(loadBuiltInTable(c));
    });
}

LocalisationController::~LocalisationController() = default;

QString LocalisationController::chooseLanguage(const QVariant &storedLangCode, const QString &systemLocaleName) {
    // A stored value of another type counts as absent, as does an unsupported code.
    const QString stored = storedLangCode.typeId() == QMetaType::QString ? storedLangCode.toString() : QString();
    if (supportedLanguages().contains(stored)) return stored;
    // "en_US" gives "en" and "zh_Hans_CN" gives "zh_hans". "zh_TW" first tries "zh_tw", which is
    // unsupported, and ends at "zh_hans"; "fr_FR" ends at "en".
    const QStringList parts = systemLocaleName.split(QLatin1Char('_'));
    const QString first = parts.value(0).toLower();
    if (supportedLanguages().contains(first)) return first;
    if (first == QLatin1String("zh")) {
        if (parts.size() > 1) {
            const QString candidate = QStringLiteral("zh_") + parts.at(1).toLower();
            if (supportedLanguages().contains(candidate)) return candidate;
        }
        return QStringLiteral("zh_hans");
    }
    return QStringLiteral("en");
}

void LocalisationController::setLanguage(const QString &code) {
    // The member starts as "en", so comparing codes alone would skip the first report for an
    // English user; the analytics check lets that one through.
    if (code == m_language && m_analytics.hasDefaultParameter(QStringLiteral("lang_code"))) return;
    m_language = code;
    m_analytics.setDefaultEventParameters({{QStringLiteral("lang_code"), code}});
}

bool LocalisationController::switchLanguage(const QString &code) {
    if (code == m_language || !supportedLanguages().contains(code)) return false;
    // Member, context and preference are all updated before the first signal, so directly
    // connected handlers already see the new language everywhere.
    setLanguage(code);
    m_context.setLang(code);
    m_prefs.setValue(QStringLiteral("langCode"), code);
    emit viewsChanged();
    notifyListeners();
    emit languageSwitched(code);
    return true;
}

QLocale LocalisationController::getCurrentLocale() const {
    const QStringList parts = m_language.split(QLatin1Char('_'));
    if (parts.size() >= 2) {
        if (parts.at(0) == QLatin1String("zh") && parts.at(1) == QLatin1String("hans"))
            return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::AnyTerritory);
        const QLocale byName(parts.at(0));
        // QLocale falls back to the C locale for a name it does not know, and English stands in
        // for that.
        return byName.language() == QLocale::C ? QLocale(QLocale::English) : byName;
    }
    const QLocale single(m_language);
    return single.language() == QLocale::C ? QLocale(QLocale::English) : single;
}

QString LocalisationController::translateIn(const QString &key, const QVariantMap &params, const QString &lang,
                                            const TranslationTables &data, const std::optional<QString> &defaultText) const {
    // A key found with an empty text still counts as found. Of the two fallbacks, the default is
    // returned untouched, while the key goes through fillTemplate, so a key can itself be a
    // template.
    const auto table = data.constFind(lang);
    if (table != data.cend()) {
        const auto found = table->constFind(key);
        if (found != table->cend()) return m_context.fillTemplate(found.value(), params);
    }
    if (defaultText) return *defaultText;
    return m_context.fillTemplate(key, params);
}

QString LocalisationController::translate(const QString &key, const QVariantMap &params, const std::optional<QString> &defaultText) const {
    return translateIn(key, params, m_language, m_tables, defaultText);
}

QString LocalisationController::translateFirstIn(const QStringList &keys, const QVariantMap &params, const TranslationTables &data,
                                                 const std::optional<QString> &defaultText) const {
    // The language's table is fetched once and the keys are tried in the given order. translateIn
    // then repeats the successful lookup to fill the text, so the default passed to it is not
    // used.
    const auto table = data.constFind(m_language);
    if (table != data.cend()) {
        for (const QString &key : keys)
            if (table->contains(key)) return translateIn(key, params, m_language, data, defaultText);
    }
    if (defaultText) return *defaultText;
    if (!keys.isEmpty()) return keys.last();
    return QString();
}

QString LocalisationController::translateFirst(const QStringList &keys, const QVariantMap &params,
                                               const std::optional<QString> &defaultText) const {
    return translateFirstIn(keys, params, m_tables, defaultText);
}

QString LocalisationController::text(const QString &key, const QVariantMap &params, const QVariant &defaultText) const {
    // An empty string is a default like any other; only a null variant lets the lookup fall back
    // to the key.
    return translate(key, params, defaultText.isNull() ? std::nullopt : std::optional<QString>(optionalText(defaultText)));
}

QString LocalisationController::textFirst(const QStringList &keys, const QVariantMap &params, const QVariant &defaultText) const {
    return translateFirst(keys, params, defaultText.isNull() ? std::nullopt : std::optional<QString>(optionalText(defaultText)));
}

// The code is taken by value so that the coroutine frame owns it. Nothing here suspends, so no
// merge on the same thread can slip in between reading the existing table and storing the combined
// one.
QCoro::Task<> LocalisationController::loadBuiltInTable(QString code) {
    {
        QFile f(QStringLiteral(":/lib/l10n/") + code + QStringLiteral(".json"));
        if (!f.open(QIODevice::ReadOnly)) {
            logMessage(QStringLiteral("No built-in texts for ") + code);
            co_return;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        // Malformed JSON, or a root that is no object, counts as an empty object, and the texts
        // already held are stored again unchanged.
        const QJsonObject object = doc.isObject() ? doc.object() : QJsonObject();
        QHash<QString, QString> table;
        for (auto it = object.begin(); it != object.end(); ++it)
            table.insert(it.key(), it.value().isString() ? it.value().toString() : it.value().toVariant().toString());
        // What the table holds already (backend texts that came first) wins.
        const QHash<QString, QString> existing = m_tables.value(code);
        for (auto it = existing.begin(); it != existing.end(); ++it) table.insert(it.key(), it.value());
        m_tables.insert(code, table);
        if (code == m_language) refreshViews();
    }
    co_return;
}

void LocalisationController::mergeTranslations(const QString &code, const QHash<QString, QString> &entries) {
    // The lookup table accumulates: a key missing from these entries keeps its earlier text.
    // m_remote instead holds just the latest entries for the language.
    QHash<QString, QString> table = m_tables.value(code);
    for (auto it = entries.begin(); it != entries.end(); ++it) table.insert(it.key(), it.value());
    m_tables.insert(code, table);
    m_remote.insert(code, entries);
    if (code == m_language) refreshViews();
}

void LocalisationController::notifyListeners() {
    // The counter moves before the signal, so a binding woken by changed reads the new revision.
    ++m_revision;
    emit changed();
}

void LocalisationController::refreshViews() {
    emit viewsChanged();
    notifyListeners();
}

void LocalisationController::completeReady() {
    // The flag is set before the signal and never cleared, so ready is emitted at most once.
    if (m_ready) return;
    m_ready = true;
    emit ready();
}

QCoro::Task<> LocalisationController::waitReady() {
    // The signal does not come again once emitted, so a late caller must return here or it would
    // wait forever.
    if (m_ready) co_return;
    co_await untilSignal(this, &LocalisationController::ready);
}

QString extractBaseRegionCode(const QString &code, bool mapTaiwan) {
    if (code.isEmpty()) return QString();
    // "TW_x" gives "tw", or "cn" with mapTaiwan; "zh_TW" gives "zh" either way, since only the
    // base is compared.
    const QString base = code.section(QLatin1Char('_'), 0, 0).toLower();
    if (mapTaiwan && base == QLatin1String("tw")) return QStringLiteral("cn");
    return base;
}

} // namespace vesk

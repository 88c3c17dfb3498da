#pragma once
#include "app/foundation/faqcategories.h"
#include "app/foundation/viewservices.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "app/foundation/taskscope.h"

#include <optional>

namespace vesk {

class AnalyticsService;
class AppContext;
class ErrorReporter;
class Preferences;

// Texts by language code, then by key.
using TranslationTables = QHash<QString, QHash<QString, QString>>;

// The shared holder of the application's language and its translation tables.
// Built-in tables come from "lib/l10n/<code>.json"; backend translations are
// laid over them whichever arrives first.
class LocalisationController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Localisation)
    QML_SINGLETON
    Q_PROPERTY(QString language READ language NOTIFY changed)
    // Grows on every notification, so views can bind texts to it.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    // The one the composition root bound to the asking engine.
    static LocalisationController *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<LocalisationController>(engine); }
    static const QStringList &supportedLanguages(); // "en", "zh_hans"

    // The language comes from the stored "langCode", else the system locale name.
    LocalisationController(Preferences &prefs, AnalyticsService &analytics, AppContext &context, const ErrorReporter &errors,
                           const QString &systemLocaleName = QLocale::system().name(), QObject *parent = nullptr);
    ~LocalisationController() override;

    // The language from the stored "langCode", else the system locale name.
    static QString chooseLanguage(const QVariant &storedLangCode, const QString &systemLocaleName);

    QString language() const { return m_language; }
    int revision() const { return m_revision; }
    const TranslationTables &tables() const { return m_tables; }
    const TranslationTables &remoteTranslations() const { return m_remote; }

    // The text of a key in the current language with templates filled; a
    // missing key gives the default as given, else the key itself (filled).
    QString translate(const QString &key, const QVariantMap &params = {},
                      const std::optional<QString> &defaultText = std::nullopt) const;
    QString translateIn(const QString &key, const QVariantMap &params, const QString &lang, const TranslationTables &data,
                        const std::optional<QString> &defaultText = std::nullopt) const;
    // The text of the first key the current language's table holds; none
    // found: the default, else the last key, else the empty text (unfilled).
    QString translateFirst(const QStringList &keys, const QVariantMap &params = {},
                           const std::optional<QString> &defaultText = std::nullopt) const;
    QString translateFirstIn(const QStringList &keys, const QVariantMap &params, const TranslationTables &data,
                             const std::optional<QString> &defaultText = std::nullopt) const;

    // For views: a null defaultText is no default.
    Q_INVOKABLE QString text(const QString &key, const QVariantMap &params = {}, const QVariant &defaultText = {}) const;
    Q_INVOKABLE QString textFirst(const QStringList &keys, const QVariantMap &params = {}, const QVariant &defaultText = {}) const;

    // Sets the language and reports "lang_code"; nothing when unchanged and
    // already reported. Does not notify.
    void setLanguage(const QString &code);
    // The user's change of language: the language, the identity values and
    // "langCode" follow; the window title and the status-bar menu are
    // rebuilt (viewsChanged), the listeners redraw with the tables held, and
    // the reloads of the new language start (languageSwitched) without being
    // awaited. False, doing nothing, for the current or an unsupported code.
    bool switchLanguage(const QString &code);
    QLocale getCurrentLocale() const;

    // Lays a language's backend translations over its table and keeps them.
    void mergeTranslations(const QString &code, const QHash<QString, QString> &entries);
    // Loads one built-in table from the assets (started for both at construction).
    QCoro::Task<> loadBuiltInTable(QString code);

    // Tells the window title, the status-bar menu (viewsChanged) and the
    // listeners that the current language's texts changed.
    void refreshViews();
    void notifyListeners();

    // Completed once the first translations refresh has ended.
    bool isReady() const { return m_ready; }
    void completeReady();
    QCoro::Task<> waitReady();

    // The recommended sites and the questions of each language, replaced
    // whole by a successful refresh of that language.
    QHash<QString, QVariantList> topSitesByLanguage;
    QHash<QString, FaqCategories> faqByLanguage;
    // Set by the country lookup when its first service failed.
    bool countryLookupFailed = false;

Q_SIGNALS:
    void changed();
    void ready();
    // The texts of the current language changed: the window and tray follow.
    void viewsChanged();
    // The user switched to this language: what depends on it is fetched again.
    void languageSwitched(const QString &code);

private:

    QString m_language = QStringLiteral("en");
    int m_revision = 0;
    TranslationTables m_tables;
    TranslationTables m_remote;
    bool m_ready = false;
    Preferences &m_prefs;
    AnalyticsService &m_analytics;
    AppContext &m_context;
    TaskScope m_tasks;
};

// The base of a region or language code: the part before the first "_",
// lower-cased; with mapTaiwan a base "tw" becomes "cn".
QString extractBaseRegionCode(const QString &code, bool mapTaiwan = false);

} // namespace vesk

/*
 * Answers country names by finding the English entry for a normalised code in the JSON table, then
 * using that English text as the key into the gettext catalogue of the language. name() drives
 * this through entries(), catalogueLocale() and catalogue(), and stops before the catalogue for
 * English. Both kinds of file are cached in members once loaded.
 */
#include "platform/linuxcountrylist.h"
#include "platform/mocatalog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace vesk {

namespace {

// A file that cannot be opened yields an empty array, just as an empty file does, so the parsers
// meet one failure case.
QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

} // namespace

LinuxCountryList::LinuxCountryList()
    : LinuxCountryList(QStringLiteral("/usr/share/iso-codes/json/iso_3166-1.json"), QStringLiteral("/usr/share/locale")) {}

LinuxCountryList::LinuxCountryList(QString tablePath, QString localeDir, QString domain)
    : m_tablePath(std::move(tablePath)), m_localeDir(std::move(localeDir)), m_domain(std::move(domain)) {}

std::optional<QString> LinuxCountryList::catalogueLocale(const QString &language) {
    const QString lower = language.toLower();
    // English is matched without regard to case, but the pattern below sees the text as given:
    // "pt_BR" passes, while "pt_br" and "zh_Hant" yield none.
    if (lower == QLatin1String("en") || lower.startsWith(QLatin1String("en_"))) return QString();
    if (lower == QLatin1String("zh_hans")) return QStringLiteral("zh_CN");
    // The language becomes part of a path: only a plain locale name may.
    static const QRegularExpression plain(QStringLiteral("\\A[a-z]{2,3}(_[A-Z]{2})?\\z"));
    if (plain.match(language).hasMatch()) return language;
    return std::nullopt;
}

const QHash<QString, LinuxCountryList::Entry> &LinuxCountryList::entries() {
    if (m_entries) return *m_entries;
    // The empty table is set before parsing, so a missing or damaged file counts as loaded and is
    // not read again.
    m_entries.emplace();
    const QJsonArray list = QJsonDocument::fromJson(readFile(m_tablePath)).object().value(QStringLiteral("3166-1")).toArray();
    for (const QJsonValue &item : list) {
        const QJsonObject object = item.toObject();
        const QString code = normaliseCode(object.value(QStringLiteral("alpha_2")).toString());
        const QString name = object.value(QStringLiteral("name")).toString();
        if (code.isEmpty() || name.isEmpty()) continue;
        m_entries->insert(code, Entry{name, object.value(QStringLiteral("common_name")).toString()});
    }
    return *m_entries;
}

// The reference points into m_catalogues, and a later insertion may move it: use it before asking
// for another locale.
const LinuxCountryList::Catalogue &LinuxCountryList::catalogue(const QString &locale) {
    auto found = m_catalogues.constFind(locale);
    if (found == m_catalogues.constEnd()) {
        const QString path = m_localeDir + QLatin1Char('/') + locale + QStringLiteral("/LC_MESSAGES/") + m_domain + QStringLiteral(".mo");
        found = m_catalogues.insert(locale, parseMoCatalog(readFile(path)));
    }
    return *found;
}

QStringList LinuxCountryList::codes() { return entries().keys(); }

std::optional<QString> LinuxCountryList::name(const QString &alpha2Code, const QString &language) {
    const QString code = normaliseCode(alpha2Code);
    if (code.isEmpty()) return std::nullopt;
    const auto entry = entries().constFind(code);
    if (entry == entries().constEnd()) return std::nullopt;
    const QString english = entry->commonName.isEmpty() ? entry->name : entry->commonName;

    const std::optional<QString> locale = catalogueLocale(language);
    if (!locale) return std::nullopt;
    if (locale->isEmpty()) return english;
    const Catalogue &messages = catalogue(*locale);
    if (!messages) return std::nullopt;
    // The common name is tried first. An empty one must be skipped, because in a gettext catalogue
    // the empty key holds the header, not a translation.
    for (const QString &original : {entry->commonName, entry->name}) {
        if (original.isEmpty()) continue;
        const QByteArray translated = messages->value(original.toUtf8());
        if (!translated.isEmpty()) return QString::fromUtf8(translated);
    }
    return english;
}

} // namespace vesk

#pragma once
#include "platform/countrylist.h"

#include <QByteArray>
#include <QHash>

namespace vesk {

// The country list of the iso-codes data: English names from its JSON table,
// other languages from its gettext catalogues, read with our own catalogue
// reader. Each file is read once, at the first question that needs it.
//
// A language's names are available when its catalogue could be read; an
// entry that catalogue does not translate keeps its English name. A missing
// or damaged catalogue, or table, gives no names at all.
class LinuxCountryList : public CountryList {
public:
    LinuxCountryList(); // the system's iso-codes files
    // tablePath: the JSON table; localeDir: the folder holding
    // "<locale>/LC_MESSAGES/<domain>.mo".
    LinuxCountryList(QString tablePath, QString localeDir, QString domain = QStringLiteral("iso_3166-1"));

    std::optional<QString> name(const QString &alpha2Code, const QString &language) override;
    QStringList codes() override;

    // The catalogue locale of an application language: empty for English
    // (no catalogue needed), none for a language we cannot name safely.
    static std::optional<QString> catalogueLocale(const QString &language);

private:
    struct Entry {
        QString name;
        QString commonName; // the short everyday name, when the table has one
    };
    using Catalogue = std::optional<QHash<QByteArray, QByteArray>>;

    const QHash<QString, Entry> &entries();
    const Catalogue &catalogue(const QString &locale);

    QString m_tablePath;
    QString m_localeDir;
    QString m_domain;
    std::optional<QHash<QString, Entry>> m_entries;
    QHash<QString, Catalogue> m_catalogues; // by locale, failures included
};

} // namespace vesk

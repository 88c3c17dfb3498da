/*
 * Offers the countries as a searchable list for the view. Loading builds the complete sorted list,
 * and searching filters that list into the shown one, so each search starts from all countries and
 * not from the previous result. Both end in the same step that swaps the shown rows.
 */
#include "app/content/countryoptions.h"

#include "platform/countrylist.h"
#include "platform/flagsource.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace vesk {

CountryOptions::CountryOptions(CountryList &countries, FlagSource &flags, QObject *parent)
    : QAbstractListModel(parent), m_countries(countries), m_flags(flags) {}

int CountryOptions::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_shown.size()); }

QVariant CountryOptions::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Option &o = m_shown.at(size_t(index.row()));
    switch (role) {
    case CodeRole: return o.code;
    case NameRole: return o.name;
    case FlagRole: return o.flag;
    case OptionNameRole: return QStringLiteral("countryOption_") + o.code;
    default: return {};
    }
}

QHash<int, QByteArray> CountryOptions::roleNames() const {
    return {{CodeRole, "code"}, {NameRole, "name"}, {FlagRole, "flag"}, {OptionNameRole, "optionName"}};
}

void CountryOptions::load(const QString &language, const QLocale &locale) {
    std::vector<Option> all;
    for (const QString &code : m_countries.codes()) {
        const std::optional<QString> name = m_countries.name(code, language);
        // A country without a name in this language is left out; one without a flag stays, with an
        // empty flag address.
        if (!name || name->isEmpty()) continue;
        const std::optional<QUrl> flag = m_flags.flagUrl(code);
        all.push_back(Option{code, *name, flag ? flag->toString() : QString()});
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names are compared by the locale's rules, ignoring case; those that compare equal are
    // ordered by code, which keeps the result independent of the source order.
    std::stable_sort(all.begin(), all.end(), [&collator](const Option &a, const Option &b) {
        const int order = collator.compare(a.name, b.name);
        return order != 0 ? order < 0 : a.code < b.code;
    });
    m_all = std::move(all);
    // Passes a copy, so the full list stays intact for later searches; loading also drops an
    // earlier search filter.
    show(m_all);
}

void CountryOptions::search(const QString &textIn) {
    const QString text = textIn.trimmed();
    if (text.isEmpty()) {
        show(m_all);
        return;
    }
    std::vector<Option> found;
    // Names match on any part, codes only as a whole: "de" finds Sweden by its name and the
    // country with the code DE.
    for (const Option &o : m_all)
        if (o.name.contains(text, Qt::CaseInsensitive) || o.code.compare(text, Qt::CaseInsensitive) == 0) found.push_back(o);
    show(std::move(found));
}

void CountryOptions::show(std::vector<Option> options) {
    const size_t before = m_shown.size();
    beginResetModel();
    m_shown = std::move(options);
    endResetModel();
    // Sent after the reset, so that listeners read the new rows; a different list of equal length
    // is announced by the reset alone.
    if (before != m_shown.size()) emit countChanged();
}

} // namespace vesk

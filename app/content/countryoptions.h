#pragma once
#include <QAbstractListModel>
#include <QLocale>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vesk {

class CountryList;
class FlagSource;

// The countries of the platform's list as the picker shows them: named in
// the application's language, ordered by name, with their flags, narrowed by
// a search text.
class CountryOptions : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The country page builds its options.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { CodeRole = Qt::UserRole + 1, NameRole, FlagRole, OptionNameRole };
    struct Option {
        QString code;
        QString name;
        QString flag; // a file URL, empty when the set has none
    };

    CountryOptions(CountryList &countries, FlagSource &flags, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every country that has a name in the language, ordered as the
    // locale orders names, the search cleared.
    void load(const QString &language, const QLocale &locale);
    // Countries whose name holds the text (any case) or whose code it is;
    // an empty text shows all.
    Q_INVOKABLE void search(const QString &text);
    const std::vector<Option> &shown() const { return m_shown; }

Q_SIGNALS:
    void countChanged();

private:
    void show(std::vector<Option> options);

    CountryList &m_countries;
    FlagSource &m_flags;
    std::vector<Option> m_all;
    std::vector<Option> m_shown;
};

} // namespace vesk

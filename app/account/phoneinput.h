#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesk {

class ConfigValues;
class FlagSource;
class PhoneNumbers;

// What the phone input holds: the international number with its "+", the
// dial code (with "+") and the country.
struct PhoneValue {
    QString international;
    QString dialCode;
    QString isoCode;
    // The international number without its dial code.
    QString national() const;
    QVariantMap toRouteMap() const;
    static std::optional<PhoneValue> fromRouteMap(const QVariant &value);
    bool operator==(const PhoneValue &) const = default;
};

// The countries a phone number may belong to ("phone_countries", CN when
// absent) and the order the picker shows them in.
QStringList allowedPhoneCountries(const ConfigValues &config);
QStringList priorityPhoneCountries(const ConfigValues &config, const QStringList &allowed);

// The countries the picker offers: only allowed ones (all when none are
// named), the priority ones first in their order, the others by dial code
// compared as text.
struct PhoneCountryEntry {
    QString isoCode, dialCode, name;
};
QList<PhoneCountryEntry> orderPhoneCountries(QList<PhoneCountryEntry> all, const QStringList &allowed, const QStringList &priority);

// The retired region codes a device locale may still name, replaced.
QString currentRegionCode(const QString &code);
// The value the input starts with: the route's phone, unless its country is
// not allowed (then only the first allowed country); without one the
// configured "default_iso_code", else the device locale's country.
PhoneValue initialPhoneCountry(const ConfigValues &config, const std::optional<PhoneValue> &routePhone, const QStringList &allowed,
                               const QString &localeRegion);

// One reported value against the number field: the value to keep, and the
// field's new text and caret when it is to change.
struct PhoneFieldUpdate {
    PhoneValue value;
    std::optional<QString> text;
    int caret = 0;
};
PhoneFieldUpdate applyPhoneInputChange(const PhoneValue &reported, const QString &fieldText, int caret);

// The phone input of the account form: the country picker's list and the
// number field, read by libphonenumber's rules through PhoneNumbers.
class PhoneInputState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("An account form builds its phone input.")
    Q_PROPERTY(QString isoCode READ isoCode NOTIFY changed)
    Q_PROPERTY(QString dialCode READ dialCode NOTIFY changed)
    Q_PROPERTY(QString number READ number NOTIFY changed)
    Q_PROPERTY(int caret READ caret NOTIFY changed)
    Q_PROPERTY(QString flag READ flag NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    // Maps of isoCode, dialCode, name and flag, filtered by the search.
    Q_PROPERTY(QVariantList countries READ countries NOTIFY changed)
public:
    PhoneInputState(const PhoneNumbers &phones, FlagSource &flags, QString language, QObject *parent = nullptr);

    QString isoCode() const { return m_value.isoCode; }
    QString dialCode() const { return m_value.dialCode; }
    QString number() const { return m_number; }
    int caret() const { return m_caret; }
    QString flag() const;
    QString search() const { return m_search; }
    void setSearch(const QString &text);
    QVariantList countries() const;

    PhoneValue value() const { return m_value; }
    // A new value: the field shows its national number.
    void setValue(const PhoneValue &value);
    void setCountries(const QStringList &allowed, const QStringList &priority);

    // The field's text after an edit, with the caret where it was.
    Q_INVOKABLE void editNumber(const QString &text, int caret);
    Q_INVOKABLE void chooseCountry(const QString &isoCode);

Q_SIGNALS:
    void changed();

private:
    void report(const PhoneValue &reported);
    QString flagOf(const QString &isoCode) const;

    const PhoneNumbers &m_phones;
    FlagSource &m_flags;
    QString m_language;
    QList<PhoneCountryEntry> m_countries;
    PhoneValue m_value;
    QString m_number;
    int m_caret = 0;
    QString m_search;
};

} // namespace vesk

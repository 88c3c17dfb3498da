/*
 * Parses, checks and formats phone numbers from a small table instead of a real numbering library.
 * parse() splits a text into dial code, region and national digits, and isValid() and format()
 * work from its result. The table is public and read anew on each call, so a test can change the
 * countries; its order matters where countries share a dial code.
 */
#pragma once
#include "platform/phonenumbers.h"

#include <QHash>

#include <algorithm>

namespace vesk::test {

// A few countries with fixed number lengths, for tests of the phone input:
// a number is valid when its national digits have the country's length.
// Only digits and a leading "+" are read; there are no trunk prefixes.
class FakePhoneNumbers : public PhoneNumbers {
public:
    struct Country {
        QString isoCode, dialCode; // "CN", "+86"
        int length;                // national digits
        QHash<QString, QString> names; // language to name
    };
    QList<Country> table{
        {"CN", "+86", 11, {{"en", "China"}, {"zh_hans", QStringLiteral("中国")}}},
        {"US", "+1", 10, {{"en", "United States"}}},
        {"CA", "+1", 10, {{"en", "Canada"}}},
        {"GB", "+44", 10, {{"en", "United Kingdom"}}},
    };

    std::optional<QString> dialCode(const QString &isoCode) const override {
        const Country *c = byIso(isoCode);
        if (!c) return std::nullopt;
        return c->dialCode;
    }
    QStringList regionsForDialCode(const QString &dialCode) const override {
        const QString code = dialCode.startsWith(QLatin1Char('+')) ? dialCode : QLatin1Char('+') + dialCode;
        QStringList out;
        for (const Country &c : table)
            if (c.dialCode == code) out << c.isoCode;
        return out;
    }
    QList<PhoneCountry> countries(const QString &language) const override {
        QList<PhoneCountry> out;
        // A name falls back from the language asked for to English and then to the region code:
        // with zh_hans, CN gives 中国 and US gives United States.
        for (const Country &c : table)
            out << PhoneCountry{c.isoCode, c.dialCode, c.names.value(language, c.names.value(QStringLiteral("en"), c.isoCode))};
        std::sort(out.begin(), out.end(), [](const PhoneCountry &a, const PhoneCountry &b) { return a.isoCode < b.isoCode; });
        return out;
    }
    std::optional<ParsedPhoneNumber> parse(const QString &text, const QString &isoCode) const override {
        QString digits;
        for (const QChar ch : text)
            if (ch.isDigit()) digits += ch;
        if (digits.size() < 2) return std::nullopt;
        if (text.trimmed().startsWith(QLatin1Char('+'))) {
            // The first row whose dial code begins the digits wins, so +1 and ten digits give US,
            // which stands before CA.
            for (const Country &c : table) {
                const QString code = c.dialCode.mid(1);
                if (digits.startsWith(code)) return ParsedPhoneNumber{QLatin1Char('+') + digits, c.dialCode, c.isoCode, digits.mid(code.size())};
            }
            return std::nullopt;
        }
        const Country *c = byIso(isoCode);
        if (!c) return std::nullopt;
        return ParsedPhoneNumber{c->dialCode + digits, c->dialCode, c->isoCode, digits};
    }
    bool isValid(const QString &text, const QString &isoCode) const override {
        const std::optional<ParsedPhoneNumber> number = parse(text, isoCode);
        const Country *c = byIso(isoCode);
        // A leading + makes parse() ignore isoCode, so the regions are compared here.
        // +8613800138000 leaves 11 national digits and is valid for CN but not for US. A number
        // written with +1 comes back as US and is therefore refused for CA.
        return number && c && number->isoCode == c->isoCode && number->national.size() == c->length;
    }
    std::optional<QString> format(const QString &text, const QString &isoCode, PhoneFormat style) const override {
        const std::optional<ParsedPhoneNumber> number = parse(text, isoCode);
        if (!number) return std::nullopt;
        switch (style) {
        case PhoneFormat::National: return number->national;
        case PhoneFormat::International: return number->dialCode + QLatin1Char(' ') + number->national;
        case PhoneFormat::E164: return number->international;
        }
        return std::nullopt;
    }

private:
    const Country *byIso(const QString &isoCode) const {
        // Just the argument is upper-cased: cn finds CN, but a lower-case code put in the table
        // would not be found.
        const auto it = std::find_if(table.begin(), table.end(), [&](const Country &c) { return c.isoCode == isoCode.toUpper(); });
        // Points into the table, so the result must not be kept across a change to it.
        return it == table.end() ? nullptr : &*it;
    }
};

} // namespace vesk::test

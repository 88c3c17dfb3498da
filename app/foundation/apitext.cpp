/*
 * Builds and reads the text forms used with the server: MD5 text, query strings, percent-encoded
 * text and dates. Dates travel as Instant, a UTC time point; formatUtcDateTime() writes a form
 * that tryParseDate() reads back to the same microsecond. Text that does not parse as a date gives
 * nullopt, while text that cannot be encoded throws FormatError.
 */
#include "app/foundation/apitext.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

#include <cstdlib>

namespace vesk {

// Hashes the UTF-8 bytes and gives 32 lower-case hex digits.
QString md5Hex(const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Picks the mark for appending a further query: "?" after "/a", "&" after "/a?x=1".
QString querySeparator(const QString &text) {
    return text.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
}

// Keys and values are inserted as they are, so the caller must encode them first. Order and
// duplicates are kept: (a, 1) and (b, 2) with "?" give "?a=1&b=2". Without entries the separator
// is dropped too, so no lone "?" is left.
QString joinQuery(const std::vector<std::pair<QString, QString>> &entries, const QString &separator) {
    QStringList parts;
    for (const auto &[key, value] : entries) parts << key + QLatin1Char('=') + value;
    const QString joined = parts.join(QLatin1Char('&'));
    if (!separator.isEmpty() && !joined.isEmpty()) return separator + joined;
    return joined;
}

QString portSuffix(const QUrl &url) {
    const int port = url.port();
    // QUrl reports -1 when the address names no port. 80 and 443 are left out whatever the scheme,
    // while 8443 gives ":8443".
    if (port == 443 || port == 80 || port == 0 || port == -1) return {};
    return QLatin1Char(':') + QString::number(port);
}

namespace {

QString percentEncode(const QString &text, const QByteArray &keep) {
    // Unpaired surrogates have to be found before the conversion, because toUtf8() would put a
    // replacement character in their place without reporting it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                throw FormatError("URI malformed");
            ++i;
        } else if (c.isLowSurrogate()) {
            throw FormatError("URI malformed");
        }
    }
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3 / 2);
    static const char hex[] = "0123456789ABCDEF";
    // Works on bytes, not characters, so one character can give several groups: "é" is C3 A9 in
    // UTF-8 and becomes "%C3%A9".
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || keep.contains(char(b))) {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 0xF]);
        }
    }
    return out;
}

} // namespace

// Meant for a whole address, as it keeps the characters that give a URI its structure: "a/b?c d"
// becomes "a/b?c%20d".
QString encodeUri(const QString &text) { return percentEncode(text, QByteArrayLiteral("!#$&'()*+,-./:;=?@_~")); }

// Meant for a single key or value, where "&", "=", "/" and "?" must not act as separators: "a&b"
// becomes "a%26b".
QString encodeUriComponent(const QString &text) { return percentEncode(text, QByteArrayLiteral("!'()*-._~")); }

std::optional<ParsedDate> tryParseDate(const QString &text) {
    // The forms the platform's tolerant ISO parser accepts: date, optional time
    // with optional fraction, optional "Z" or numeric offset.
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?[0-9]{4,6})-?([0-9][0-9])-?([0-9][0-9])"
        "(?:[ T]([0-9][0-9])(?::?([0-9][0-9])(?::?([0-9][0-9])(?:[.,]([0-9]+))?)?)?"
        "( ?[zZ]| ?([-+])([0-9][0-9])(?::?([0-9][0-9]))?)?)?\\z"));
    // The year may have four to six digits and the hyphens are optional, so the match backtracks
    // on compact dates: "20240115" ends up as 2024, 01 and 15.
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    using namespace std::chrono;
    const int y = m.captured(1).toInt(nullptr, 10);
    const int mo = m.captured(2).toInt(nullptr, 10);
    const int d = m.captured(3).toInt(nullptr, 10);
    const int h = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt(nullptr, 10);
    const int mi = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt(nullptr, 10);
    const int s = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt(nullptr, 10);
    qint64 micros = 0;
    // The digits are a decimal fraction, so they are padded on the right: "5" is 500000
    // microseconds. "1234567" is cut to 123456 and rounded up to 123457 by its seventh digit.
    // Rounding up to 1000000 is fine, as the sum below carries it into the seconds.
    if (!m.captured(7).isEmpty()) {
        QString frac = m.captured(7).left(6);
        while (frac.size() < 6) frac += QLatin1Char('0');
        micros = frac.toLongLong(nullptr, 10);
        // A seventh digit rounds, as the platform parser does.
        if (m.captured(7).size() > 6 && m.captured(7).at(6) >= QLatin1Char('5')) ++micros;
    }
    // Out-of-range fields roll over (month 13 is January of the next year).
    const year_month ym = year{y} / January + months{mo - 1};
    // Counting from the first of the month lets the day roll over as well: "2023-02-30" is
    // February 1 plus 29 days, which is March 2. Such dates are therefore accepted, not rejected.
    sys_days day = sys_days(ym / 1) + days{d - 1};
    Instant t = time_point_cast<microseconds>(day) + hours{h} + minutes{mi} + seconds{s} + microseconds{micros};
    ParsedDate out;
    // Group 8 holds either "Z" or a numeric offset, and group 9 is filled only for the offset.
    // Text without a zone is read as UTC.
    if (!m.captured(8).isEmpty()) {
        out.hasZone = true;
        if (!m.captured(9).isEmpty()) {
            const int oh = m.captured(10).toInt(nullptr, 10);
            const int om = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt(nullptr, 10);
            const auto offset = hours{oh} + minutes{om};
            // Local time with a positive offset is ahead of UTC, so the offset is taken away:
            // 12:00+02:00 is 10:00 UTC.
            t = m.captured(9) == QLatin1String("-") ? t + offset : t - offset;
        }
    }
    out.instant = t;
    return out;
}

Instant nowInstant() { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); }

QString formatUtcDateTime(Instant instant) {
    using namespace std::chrono;
    // floor() rounds down for times before 1970 too, which keeps the rest non-negative: one second
    // before the epoch is 1969-12-31 with a rest of 23:59:59. A truncating cast would pick the
    // wrong day.
    const sys_days day = floor<days>(instant);
    const year_month_day ymd{day};
    const auto rest = instant - day;
    const auto h = duration_cast<hours>(rest);
    const auto mi = duration_cast<minutes>(rest - h);
    const auto s = duration_cast<seconds>(rest - h - mi);
    const qint64 us = duration_cast<microseconds>(rest - h - mi - s).count();
    // Years outside 0..9999 take the expanded form with sign and six digits,
    // the one the date reader takes back.
    const int y = int(ymd.year());
    const QString yearText = y >= 0 && y <= 9999 ? QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0'))
                                                 : (y < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
                                                       QStringLiteral("%1").arg(std::abs(y), 6, 10, QLatin1Char('0'));
    QString out = QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
                      .arg(yearText)
                      .arg(unsigned(ymd.month()), 2, 10, QLatin1Char('0'))
                      .arg(unsigned(ymd.day()), 2, 10, QLatin1Char('0'))
                      .arg(qint64(h.count()), 2, 10, QLatin1Char('0'))
                      .arg(qint64(mi.count()), 2, 10, QLatin1Char('0'))
                      .arg(qint64(s.count()), 2, 10, QLatin1Char('0'))
                      .arg(us / 1000, 3, 10, QLatin1Char('0'));
    // Microseconds are added only when there are any: 120000 prints as ".120" and 120005 as
    // ".120005".
    if (us % 1000) out += QStringLiteral("%1").arg(us % 1000, 3, 10, QLatin1Char('0'));
    return out + QLatin1Char('Z');
}

// Drops what is below a millisecond, rounding toward zero, so a trip through fromEpochMs() does
// not restore the microseconds.
qint64 toEpochMs(Instant instant) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
}

Instant fromEpochMs(qint64 ms) { return Instant(std::chrono::milliseconds(ms)); }

// An absent value and unreadable text both give nullopt. Only the instant is passed on, so the
// caller cannot tell whether the text named a zone.
std::optional<Instant> parseServerDate(const QVariant &text) {
    if (!text.isValid() || text.isNull()) return std::nullopt;
    const auto parsed = tryParseDate(text.toString());
    if (!parsed) return std::nullopt;
    return parsed->instant;
}

} // namespace vesk

#pragma once
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vesk {

// An instant kept to the microsecond (QDateTime stops at milliseconds).
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

// A malformed text met while building a request (a lone surrogate, say).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lower-case hexadecimal MD5 of the UTF-8 bytes of a text.
QString md5Hex(const QString &text);
// "?" when the text holds no "?", else "&".
QString querySeparator(const QString &text);
// key=value pairs joined by "&", nothing encoded; the separator in front when
// both it and the joined text are not empty.
QString joinQuery(const std::vector<std::pair<QString, QString>> &entries, const QString &separator);
// Empty for the ports 443, 80, 0 and none; else ":" and the port.
QString portSuffix(const QUrl &url);
// Whole-URI percent-encoding with the character set of encodeURI; throws
// FormatError for a lone surrogate.
QString encodeUri(const QString &text);
// Percent-encoding of one query value with the character set of
// encodeURIComponent: "&", "=", "+", "#" and "%" all travel as text.
QString encodeUriComponent(const QString &text);

// An ISO 8601 date and time as the tolerant parser reads it.
struct ParsedDate {
    Instant instant; // the fields read as UTC when the text has no zone
    bool hasZone = false;
};
std::optional<ParsedDate> tryParseDate(const QString &text);
// An ISO 8601 server time; without a zone its fields are UTC.
std::optional<Instant> parseServerDate(const QVariant &text);

// "yyyy-MM-dd HH:mm:ss.zzz" plus three more digits when the microseconds are
// not zero, then "Z": the preference form of a UTC instant.
QString formatUtcDateTime(Instant instant);

// The system clock's present instant.
Instant nowInstant();

// Milliseconds and microseconds since the epoch.
qint64 toEpochMs(Instant instant);
Instant fromEpochMs(qint64 ms);

} // namespace vesk

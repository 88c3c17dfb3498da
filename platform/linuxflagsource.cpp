/*
 * Turns a country code into the local URL of its PNG, remembering the outcome, so a file added
 * after a miss stays unseen by the same object.
 */
#include "platform/linuxflagsource.h"
#include "platform/countrylist.h"

#include <QFileInfo>

namespace vesk {

LinuxFlagSource::LinuxFlagSource() : LinuxFlagSource(QStringLiteral("/usr/share/iso-flags-png-320x240")) {}

LinuxFlagSource::LinuxFlagSource(QString folder) : m_folder(std::move(folder)) {}

std::optional<QUrl> LinuxFlagSource::flagUrl(const QString &alpha2Code) {
    // The code becomes part of a path: only two ASCII letters may.
    const QString code = CountryList::normaliseCode(alpha2Code).toLower();
    // Leaving before the lookup keeps unusable codes out of the cache; "DE" goes on as "de" to
    // "de.png".
    if (code.isEmpty()) return std::nullopt;
    const auto known = m_found.constFind(code);
    if (known != m_found.constEnd()) return *known;
    const QFileInfo file(m_folder + QLatin1Char('/') + code + QStringLiteral(".png"));
    std::optional<QUrl> url;
    if (file.isFile() && file.isReadable()) url = QUrl::fromLocalFile(file.absoluteFilePath());
    m_found.insert(code, url);
    return url;
}

} // namespace vesk

#pragma once
#include "platform/flagsource.h"

#include <QHash>

namespace vesk {

// The flags of Debian's iso-flags-png-320x240 package: one 320x240 PNG per
// code, named by the lower-case code. Each code's file is looked for once.
class LinuxFlagSource : public FlagSource {
public:
    LinuxFlagSource(); // the installed package's folder
    explicit LinuxFlagSource(QString folder);

    std::optional<QUrl> flagUrl(const QString &alpha2Code) override;

private:
    QString m_folder;
    QHash<QString, std::optional<QUrl>> m_found; // by lower-case code, misses included
};

} // namespace vesk

#pragma once
#include <QString>

namespace vesk {

// Name, bundle identifier, version and build number of the application.
struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;

    // The values this build was made with.
    static PackageInfo ofThisBuild();
};

} // namespace vesk

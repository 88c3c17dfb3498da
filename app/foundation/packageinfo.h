#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

namespace vesk {

// Name, bundle identifier, version and build number of the application.
struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;

    static QCoro::Task<std::shared_ptr<PackageInfo>> query();
};

} // namespace vesk

#pragma once
#include <QJsonObject>
#include <QString>

namespace vesk {

// The helper version this build expects, from the generated helper info.
struct QORXPC {
    QString ver; // carried, never compared
    QString bld; // compared with the build version the helper reports

    static QORXPC fromInfo(const QJsonObject &info);
    // The values generated into this build.
    static QORXPC fromBuild();
};

enum class VersionOrder { Ascending, Same, Descending };

// Orders the helper's version against the expected build: dotted parts are
// padded with "0" to the same count, then digit runs compare by value.
// Ascending means the helper is the older one.
VersionOrder compareVersionStrings(const QString &helperVersion, const QString &bld);

} // namespace vesk

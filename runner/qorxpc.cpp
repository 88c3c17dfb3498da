/*
 * Reads the helper version this build expects from the generated info and ranks a reported version
 * against it. compareVersionStrings first gives both texts the same number of dotted parts, then
 * numericCompare walks them side by side and settles on the first difference.
 */
#include "runner/qorxpc.h"

#include "runner/helperinfo.h"

#include <QJsonDocument>
#include <QStringList>

namespace vesk {

namespace {
QString textOrEmpty(const QJsonObject &info, const char *key) {
    const QJsonValue v = info.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Digit runs compare by value (leading zeros ignored), everything else by
// UTF-16 code unit; no locale.
int numericCompare(const QString &a, const QString &b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const QChar ca = a.at(i), cb = b.at(j);
        const bool da = ca >= QLatin1Char('0') && ca <= QLatin1Char('9');
        const bool db = cb >= QLatin1Char('0') && cb <= QLatin1Char('9');
        if (da && db) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei) >= QLatin1Char('0') && a.at(ei) <= QLatin1Char('9')) ++ei;
            while (ej < b.size() && b.at(ej) >= QLatin1Char('0') && b.at(ej) <= QLatin1Char('9')) ++ej;
            // Stops one digit before the end of the run, so 000 is reduced to 0 and not to
            // nothing.
            qsizetype si = i, sj = j;
            while (si < ei - 1 && a.at(si) == QLatin1Char('0')) ++si;
            while (sj < ej - 1 && b.at(sj) == QLatin1Char('0')) ++sj;
            const auto na = QStringView(a).mid(si, ei - si), nb = QStringView(b).mid(sj, ej - sj);
            // With leading zeros gone the longer run is the larger number: 10 beats 9 by length,
            // with no conversion that could overflow.
            if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
            const int c = na.compare(nb);
            if (c != 0) return c < 0 ? -1 : 1;
            // The two positions move separately, since equal runs such as 007 and 7 differ in
            // length.
            i = ei;
            j = ej;
            continue;
        }
        if (ca != cb) return ca.unicode() < cb.unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is used up, so the one with something left ranks higher: 1.2b comes after 1.2.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}
} // namespace

QORXPC QORXPC::fromInfo(const QJsonObject &info) {
    return {textOrEmpty(info, "HelperCFBundleShortVersionString"), textOrEmpty(info, "HelperCFBundleVersion")};
}

// If the JSON does not parse, object() is empty and both fields become empty texts.
QORXPC QORXPC::fromBuild() { return fromInfo(QJsonDocument::fromJson(helperInfoJson()).object()); }

VersionOrder compareVersionStrings(const QString &helperVersion, const QString &bld) {
    QString left = helperVersion, right = bld;
    QStringList lp = left.split(QLatin1Char('.')), rp = right.split(QLatin1Char('.'));
    // Unpadded, 1.2 would rank below 1.2.0; padded, they are the same. An empty helper version
    // against 1.0.0 becomes .0.0 and ranks as older, because '.' sorts before '1'.
    if (lp.size() != rp.size()) {
        while (lp.size() < rp.size()) lp << QStringLiteral("0");
        while (rp.size() < lp.size()) rp << QStringLiteral("0");
        left = lp.join(QLatin1Char('.'));
        right = rp.join(QLatin1Char('.'));
    }
    const int c = numericCompare(left, right);
    return c < 0 ? VersionOrder::Ascending : c > 0 ? VersionOrder::Descending : VersionOrder::Same;
}

} // namespace vesk

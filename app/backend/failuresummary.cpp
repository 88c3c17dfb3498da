// The short failure summary a failed discovery hands to its caller.
#include "app/backend/apiclient.h"
#include "app/backend/hostdiscovery.h"

namespace vesk {

namespace {

// Missing fields add only a space, and the lower-casing lets failureClass find its phrase whatever
// the original case.
QString entryText(const QVariantMap &entry) {
    const QVariantMap error = entry.value(QStringLiteral("error")).toMap();
    QString text = entry.value(QStringLiteral("host")).toString();
    for (const char *key : {"reason", "message", "error_code"}) text += QLatin1Char(' ') + error.value(QLatin1String(key)).toString();
    const QVariant raw = error.value(QStringLiteral("raw"));
    if (raw.typeId() == qMetaTypeId<ApiTransportError>()) text += QLatin1Char(' ') + raw.value<ApiTransportError>().text;
    return text.toLower();
}

} // namespace

// Returns 0 for an entry whose error is not a map or has no message; buildFailureSummary relies on
// that value to leave the entry out.
int failureClass(const QVariantMap &entry) {
    const QVariant errorValue = entry.value(QStringLiteral("error"));
    if (errorValue.typeId() != QMetaType::QVariantMap) return 0;
    const QVariantMap error = errorValue.toMap();
    if (!error.contains(QStringLiteral("message"))) return 0;
    const QVariant raw = error.value(QStringLiteral("raw"));
    if (raw.typeId() != qMetaTypeId<ApiTransportError>()) return 9500;
    const QString type = raw.value<ApiTransportError>().type;
    // The type alone does not settle this case: a text holding "Timed out" gives 7408, one without
    // it 7400.
    if (type == QLatin1String("ClientException")) return entryText(entry).contains(QLatin1String("timed out")) ? 7408 : 7400;
    if (type == QLatin1String("TimeoutException")) return 9408;
    if (type == QLatin1String("HandshakeException") || type == QLatin1String("TlsException") ||
        type == QLatin1String("CertificateException"))
        return 9502;
    return 9500;
}

// Counts the entries of each class and lets the earliest represent it. Empty input, or input of
// class 0 alone, gives an empty list.
QList<QVariantMap> buildFailureSummary(const QList<QVariantMap> &results) {
    QHash<int, int> count;
    QHash<int, int> first;
    for (int i = 0; i < results.size(); ++i) {
        const int cls = failureClass(results.at(i));
        if (cls == 0) continue;
        ++count[cls];
        if (!first.contains(cls)) first.insert(cls, i);
    }
    auto extend = [&](int cls) {
        QVariantMap entry = results.at(first.value(cls));
        // The size includes class 0 entries, so with two results of 9408 and one of 0 the test is
        // 2 == 3 and the message is extended.
        if (count.value(cls) == results.size()) return entry;
        QVariantMap error = entry.value(QStringLiteral("error")).toMap();
        QString message = error.value(QStringLiteral("message")).toString() + QString::number(count.value(cls));
        auto add = [&](int other) {
            if (count.value(other) > 0) message += QStringLiteral(", %1%2").arg(other).arg(count.value(other));
        };
        // Only classes ranked lower are added, since the loops below take the first one present:
        // when 7408 is chosen, there is no 9408 to mention.
        if (cls == 9408) {
            add(7408);
            add(7400);
        } else if (cls == 7408) {
            add(7400);
        } else if (cls == 9502) {
            add(9500);
        }
        error.insert(QStringLiteral("message"), message);
        entry.insert(QStringLiteral("error"), error);
        return entry;
    };
    QList<QVariantMap> out;
    // The order is the ranking. Each loop stops at its first hit, so the summary holds at most two
    // entries, this group's first.
    for (int cls : {9408, 7408, 7400}) {
        if (first.contains(cls)) {
            out << extend(cls);
            break;
        }
    }
    for (int cls : {9502, 9500}) {
        if (first.contains(cls)) {
            out << extend(cls);
            break;
        }
    }
    return out;
}

} // namespace vesk

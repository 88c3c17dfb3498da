#pragma once
#include "app/foundation/orderedjson.h"

#include <QString>

namespace vesk {

// Replaces "&", then "0" ... "9", each by its character of the signer's
// eleven-character table, in that fixed order.
QString substituteForSigning(QString text, const QString &table);

// The signed form of a path and query: the text, "timestamp=" and the
// milliseconds, then "&sign=" and the digest of the substituted text.
QString signRequest(const QString &query, qint64 timestampMs, const QString &table);
// Adds "timestamp" to the fields and returns the digest: version 2 or lower
// over the sorted JSON text with substitution, above 2 over key=value pairs
// without substitution.
QString signRequest(OrderedMap &fields, int version, qint64 timestampMs, const QString &table);

} // namespace vesk

// Backend answer decoding: the Content-Type's charset, the one-line JSON
// object rule, and what counts as the backend's own object; then, as every
// answer does, its "last_modified" map merged into the freshness bookkeeping.
// Input: the Content-Type header, a byte 0, the body.
#include "app/backend/apibody.h"
#include "app/backend/fetchfreshness.h"
#include "fuzzsupport.h"

#include <cstdlib>
#include <stdexcept>

using namespace vesk;

namespace {

// The server's times of an answer, merged once onto none known and once more
// onto what the first merge stored.
void mergeServerTimes(const QVariant &lastModified) {
    FetchFreshness freshness([] { return QStringLiteral("en"); }, [] { return true; });
    for (const bool clear : {false, false, true}) {
        try {
            freshness.mergeLastModified(lastModified, clear);
        } catch (const std::range_error &) {
            // A whole millisecond count beyond the date range ends that merge.
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::startApplication(false);
    const auto [contentType, body] = fuzz::split(data, size);
    try {
        const std::optional<QVariantMap> decoded = decodeApiBody(body, contentType);
        if (body.isEmpty() && decoded) std::abort(); // an empty body is no answer
        if (decoded && !body.startsWith('{')) {
            // Text that is not an object comes back whole, as the one data
            // field. (An object {"data": ""} has the same shape: that is the
            // backend's own answer and may well be empty.)
            if (isBackendObject(*decoded) || decoded->value(QStringLiteral("data")).toString().isEmpty()) std::abort();
        }
        if (decoded) mergeServerTimes(decoded->value(QStringLiteral("last_modified")));
    } catch (const TransportFailure &failure) {
        if (failure.kind() != TransportKind::Other) std::abort(); // a body is never a transport failure of its own
    }
    return 0;
}

// Backend answer decoding: the Content-Type's charset, the one-line JSON
// object rule, and what counts as the backend's own object.
// Input: the Content-Type header, a byte 0, the body.
#include "app/backend/apibody.h"
#include "fuzzsupport.h"

#include <cstdlib>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::startApplication(false);
    const auto [contentType, body] = fuzz::split(data, size);
    try {
        const std::optional<QVariantMap> decoded = decodeApiBody(body, contentType);
        if (body.isEmpty() && decoded) std::abort(); // an empty body is no answer
        if (decoded) {
            // Text that is not the backend's object keeps its text whole.
            if (!isBackendObject(*decoded) && decoded->value(QStringLiteral("data")).toString().isEmpty()) std::abort();
        }
    } catch (const TransportFailure &failure) {
        if (failure.kind() != TransportKind::Other) std::abort(); // a body is never a transport failure of its own
    }
    return 0;
}

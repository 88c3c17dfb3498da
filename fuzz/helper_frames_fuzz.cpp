// Helper frames, as both ends read them: the byte stream cut into frames
// (in chunks the first byte sizes), each read as the runner reads a reply
// and as the helper reads a command.
#include "fuzzsupport.h"
#include "runner/helperframe.h"

#include <cstdlib>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::startApplication(false);
    if (size < 1) return 0;
    const size_t chunk = size_t(data[0]) + 1;
    HelperFrameReader reader;
    for (size_t at = 1; at < size && !reader.broken(); at += chunk) {
        reader.append(fuzz::bytes(data + at, std::min(chunk, size - at)));
        while (const std::optional<QJsonObject> frame = reader.next()) {
            readHelperReply(*frame);
            readHelperRequest(*frame);
            // A frame written again reads back the same.
            HelperFrameReader again;
            again.append(encodeHelperFrame(*frame));
            if (again.next() != frame) std::abort();
        }
    }
    return 0;
}

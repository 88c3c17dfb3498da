// Clipboard attribution: the key and value pairs read from the clipboard.
#include "app/foundation/clipboardattribution.h"
#include "fuzzsupport.h"

#include <cstdlib>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::startApplication(false);
    const QString text = fuzz::text(data, size);
    for (const auto &[key, value] : parseClipboardLaunchParameters(text))
        if (key.isEmpty()) std::abort(); // parts without a key are skipped
    decodeUriComponent(text);
    return 0;
}

// Patterns of the remote configuration: any pattern, compiled for PCRE2 with
// the ECMAScript meaning kept, searched over any text.
// Input: the pattern, a byte 0, the text.
#include "app/foundation/ecmapattern.h"
#include "fuzzsupport.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::startApplication(false);
    const auto [pattern, text] = fuzz::split(data, size);
    const EcmaPattern compiled(QString::fromUtf8(pattern));
    compiled.search(QString::fromUtf8(text));
    compiled.removeAll(QString::fromUtf8(text));
    return 0;
}

// The country-list catalogue reader (compiled gettext catalogues).
#include "fuzzsupport.h"
#include "platform/mocatalog.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::startApplication(false);
    parseMoCatalog(fuzz::bytes(data, size));
    return 0;
}

// Fallback pages: the marked blocks of a public page, their cleaning and
// deciphering; only https base URLs may come out.
#include "app/backend/fallbackpages.h"
#include "fuzzsupport.h"

#include <cstdlib>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::startApplication(true); // the blocks' HTML text is read by a text document
    // The development key of config/vesk.dev.conf: seeds are enciphered with it.
    static const QByteArray key = QByteArray::fromBase64("jPj8XwEvm9ptAHniOYY3oQeM18CnztJMnCf22r6AjM0=");
    const QString page = fuzz::text(data, size);
    for (const QString &block : extractMarkedBlocks(page)) cleanMarkedBlock(block);
    for (const QString &host : fallbackPageHosts(page, key))
        if (!isHttpsHost(host)) std::abort();
    return 0;
}

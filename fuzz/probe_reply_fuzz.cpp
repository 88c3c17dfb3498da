// Node-probe answers: the host name check and the reply a node sends.
// Input: the host, a byte 0, the reply bytes.
#include "app/connection/probereply.h"
#include "fuzzsupport.h"

#include <cstdlib>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::startApplication(false);
    const auto [hostBytes, reply] = fuzz::split(data, size);
    const QString host = QString::fromUtf8(hostBytes);
    if (isProbeHostName(host) && probeRequest(host).count("\r\n\r\n") != 1) std::abort(); // one request, nothing smuggled
    const ProbeReply read = parseProbeReply(reply, host);
    if (const auto *answer = std::get_if<ProbeAnswer>(&read); answer && host.isEmpty()) std::abort();
    return 0;
}

// Development stand-in for the tunnel core library. It exports the two
// functions the application binds, answers configured property values, and
// appends every call as one JSON line to the file named by VESK_SIM_CORE_LOG.
//
// Property answers come from VESK_SIM_CORE_PROPERTIES ("id=value;id=value");
// the two identifiers the application asks for have built-in answers
// (simcoreproperties.h), which the simulated backend expects in a guest request.
// Unknown identifiers answer a null pointer.
//
// Build variants (compile definitions) stand for faulty libraries:
//   SIM_CORE_NO_PROPERTY   TunnelProperty is not exported
//   SIM_CORE_RETURN_NULL   TunnelProperty always answers a null pointer
//   SIM_CORE_BAD_UTF8      TunnelProperty answers bytes that are not UTF-8
//
// Ownership: argument strings belong to the caller and are copied here; the
// returned string belongs to this library and stays valid for the process.

#include "simcoreproperties.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define SIM_CORE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_mutex;

std::string jsonString(const char *s) {
    if (!s) return "null";
    std::string out = "\"";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p) {
        const unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

void record(const char *function, const std::vector<const char *> &args) {
    const char *path = std::getenv("VESK_SIM_CORE_LOG");
    if (!path || !*path) return;
    std::string line = "{\"call\":" + jsonString(function) + ",\"args\":[";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) line += ',';
        line += jsonString(args[i]);
    }
    line += "]}\n";
    if (FILE *f = std::fopen(path, "a")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

#if !defined(SIM_CORE_NO_PROPERTY) && !defined(SIM_CORE_RETURN_NULL) && !defined(SIM_CORE_BAD_UTF8)
// Answers stay in this map for the process, so returned pointers stay valid.
std::map<std::string, std::string> &answers() {
    static std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> t{
            {vesk::sim::kSimCoreSecurityVersionId, vesk::sim::kSimCoreSecurityVersion},
            {vesk::sim::kSimCoreSignId, vesk::sim::kSimCoreSign},
        };
        return t;
    }();
    return table;
}

void applyConfiguredAnswers() {
    const char *spec = std::getenv("VESK_SIM_CORE_PROPERTIES");
    if (!spec) return;
    const std::string text(spec);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        if (eq != std::string::npos && eq > 0) {
            // Keep existing entries in place: earlier answers must stay valid.
            answers()[pair.substr(0, eq)] = pair.substr(eq + 1);
        }
        start = end + 1;
    }
}
#endif

} // namespace

SIM_CORE_EXPORT void TunnelInit(const char *app, const char *deviceName, const char *deviceBrand,
                                 const char *deviceModel, const char *osVersion) {
    std::lock_guard<std::mutex> lock(g_mutex);
    record("TunnelInit", {app, deviceName, deviceBrand, deviceModel, osVersion});
}

#ifndef SIM_CORE_NO_PROPERTY
SIM_CORE_EXPORT const char *TunnelProperty(const char *identifier) {
    std::lock_guard<std::mutex> lock(g_mutex);
    record("TunnelProperty", {identifier});
#if defined(SIM_CORE_RETURN_NULL)
    return nullptr;
#elif defined(SIM_CORE_BAD_UTF8)
    static const char bad[] = "sim-\xC3\x28-\xFF";
    return bad;
#else
    if (!identifier) return nullptr;
    applyConfiguredAnswers();
    auto it = answers().find(identifier);
    return it == answers().end() ? nullptr : it->second.c_str();
#endif
}
#endif

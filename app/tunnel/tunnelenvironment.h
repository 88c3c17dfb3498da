#pragma once
#include <QString>

#include <chrono>

namespace vesk {

// How the tunnel service finds the core library and how often it polls.
struct TunnelOptions {
    // Where the core library is looked for; empty means the fixed place beside the executable.
    QString coreLibraryPath;
    std::chrono::milliseconds pollInterval{500};
};

} // namespace vesk

#pragma once
#include <chrono>

namespace vesk {

// The helper bridge's waits. Tests shorten them; the product uses the defaults.
struct HelperTimings {
    // A forwarded call is answered at the latest after this.
    std::chrono::milliseconds callTimeout{5000};
    // The version check gives no result after this.
    std::chrono::milliseconds versionTimeout{5000};
    // After a newer helper was installed, the plugin reconnects after this.
    std::chrono::milliseconds reconnectDelay{2000};
    // One attempt to reach the helper socket.
    std::chrono::milliseconds connectTimeout{2000};
    // After the helper went away, messages wait while the socket is retried
    // this often, this many times; then the connection counts as invalid.
    std::chrono::milliseconds retryInterval{500};
    int retryAttempts = 60;
};

} // namespace vesk

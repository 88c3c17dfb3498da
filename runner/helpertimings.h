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
    // After the helper went away the socket is retried this often, for
    // retryAttempts intervals from the loss; a helper not back by then
    // invalidates the connection, whatever is sent meanwhile.
    std::chrono::milliseconds retryInterval{500};
    int retryAttempts = 60;
    std::chrono::milliseconds retryWindow() const { return retryInterval * retryAttempts; }
};

} // namespace vesk

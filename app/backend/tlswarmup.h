#pragma once

namespace vesk {

// Loads the TLS backend and initialises its library on a worker thread, so
// that the first secure request and the start-up's root certificate step do
// not pay for it on the window's thread. Returns at once; called once, as the
// application starts.
void warmUpTlsInBackground();

} // namespace vesk

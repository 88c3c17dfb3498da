#pragma once

namespace vesk {

// Thrown into a coroutine whose wait can no longer end the ordinary way: what
// it waited on is going (a dialog nobody is left to answer, as the
// application is torn down). It unwinds the whole chain of awaiting
// coroutines, so their frames are freed instead of staying suspended for
// ever. Deliberately no std::exception: handlers of failures let it pass, and
// a scope that started the work ends it without reporting an error.
struct WaitCancelled {};

} // namespace vesk

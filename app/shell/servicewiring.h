#pragma once

namespace vesk {

// Connects the readers and actions that subsystems take from each other
// (navigation, discovery, background runs) to the real services once the
// application's root exists. Tests leave them at their stand-alone defaults.
void wireServices();

} // namespace vesk

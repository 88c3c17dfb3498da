#pragma once

namespace vesk {

// Adds the home screen's test commands ("home", "tunnel", "nodeSelection")
// to the automation socket of a test build; nothing otherwise.
void registerHomeAutomationOnce();

} // namespace vesk

#pragma once

namespace vesk {
// Test-build commands for the router and the dialogs ("route", "dialogs",
// "answer", "go", "finishStart"); nothing in other builds.
void registerNavigationAutomation();
} // namespace vesk

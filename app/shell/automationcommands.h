#pragma once

namespace vesk {

class CompositionRoot;

// The test build's commands over the running application (route, dialogs,
// start screen, account, home, tunnel, node selection, tray icon and a
// background run); nothing in other builds.
void registerAutomationCommands(CompositionRoot &root);

} // namespace vesk

#include "app/shell/shell.h"

#include "app/foundation/detach.h"
#include "app/shell/traymenu.h"

namespace vesk {

Shell *Shell::instance() {
    static Shell *shell = new Shell();
    return shell;
}

void Shell::quit() { detach(quitApplication()); }
void Shell::hideWindow() { vesk::hideWindow(); }
void Shell::showWindow() { vesk::showWindow(); }

} // namespace vesk

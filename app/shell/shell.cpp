/*
 * Passes the views' quit, hide and show requests to the tray.
 */
#include "app/shell/shell.h"

#include "app/shell/traymenu.h"

namespace vesk {

void Shell::quit() { m_tray.quit(); }
void Shell::hideWindow() { m_tray.hideWindow(); }
void Shell::showWindow() { m_tray.showWindow(); }

} // namespace vesk

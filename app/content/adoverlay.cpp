#include "app/content/adoverlay.h"

#include "app/foundation/logsink.h"

namespace vesk {

void AdOverlay::showAdOverlay(const QString &region) { logMessage(QStringLiteral("No advertisement for ") + region); }

} // namespace vesk

#pragma once
#include "app/ui/adoverlayservice.h"

#include <QStringList>

namespace vesk::test {

// The regions a screen asked to show an advertisement for, in order.
class RecordingAdOverlay : public AdOverlayService {
public:
    void showAdOverlay(const QString &region) override { regions << region; }
    QStringList regions;
};

} // namespace vesk::test

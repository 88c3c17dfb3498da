#pragma once
#include <QString>

namespace vesk {

// The advertisement overlay as the screens of every feature ask for it at
// moments of their flow ("launch", "connect", "guest", "login", "signup",
// "checkin", "redeem_point"): the region's ad, when there is one for the
// user, laid over everything once its picture is at hand. Never waits and
// never fails towards the caller.
class AdOverlayService {
public:
    virtual ~AdOverlayService() = default;
    virtual void showAdOverlay(const QString &region) = 0;
};

} // namespace vesk

#pragma once
#include <QUrl>

namespace vesk {

// Whether an address lies on the service's own hosts (its backend hosts and
// its configured web domains): the only addresses the signed-in user's
// token, uid and name may be filled into.
class ServiceHosts {
public:
    virtual ~ServiceHosts() = default;
    virtual bool isServiceAddress(const QUrl &url) const = 0;
};

} // namespace vesk

#pragma once
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vesk {

// The first address a host-name lookup (any address family) gives, in its
// numeric text form; none when the lookup fails or gives nothing.
QCoro::Task<std::optional<QString>> resolveHostAddress(QString name);

} // namespace vesk

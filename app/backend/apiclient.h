#pragma once
#include <QObject>

namespace vesk {

// The one backend client.
class ApiClient : public QObject {
    Q_OBJECT
public:
    ApiClient() = default;
};

} // namespace vesk

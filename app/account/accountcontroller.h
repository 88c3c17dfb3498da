#pragma once
#include <QObject>

namespace vesk {

// Shared state holder created by the application root.
class AccountController : public QObject {
    Q_OBJECT
public:
    explicit AccountController(QObject *parent = nullptr) : QObject(parent) {}

Q_SIGNALS:
    void changed();
};

} // namespace vesk

#pragma once
#include <QObject>

namespace vesk {

// Shared state holder created by the application root.
class LocalisationController : public QObject {
    Q_OBJECT
public:
    explicit LocalisationController(QObject *parent = nullptr) : QObject(parent) {}

Q_SIGNALS:
    void changed();
};

} // namespace vesk

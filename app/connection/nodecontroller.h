#pragma once
#include <QObject>

namespace vesk {

// Shared state holder created by the application root.
class NodeController : public QObject {
    Q_OBJECT
public:
    explicit NodeController(QObject *parent = nullptr) : QObject(parent) {}

Q_SIGNALS:
    void changed();
};

} // namespace vesk

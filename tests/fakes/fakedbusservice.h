#pragma once
#include <QDBusConnection>
#include <QDBusVirtualObject>

namespace vesk::test {

// A service of the test's own: one object, registered under a well-known
// name on the connection it is given for as long as it lives. Calls reach
// handleMessage on the thread that made it.
class FakeDBusService : public QDBusVirtualObject {
public:
    FakeDBusService(QDBusConnection bus, QString service, QString path)
        : m_bus(std::move(bus)), m_service(std::move(service)), m_path(std::move(path)) {
        registered = m_bus.registerVirtualObject(m_path, this) && m_bus.registerService(m_service);
    }
    ~FakeDBusService() override {
        m_bus.unregisterService(m_service);
        m_bus.unregisterObject(m_path);
    }

    QString introspect(const QString &) const override { return QString(); }

    bool registered = false;

protected:
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
};

} // namespace vesk::test

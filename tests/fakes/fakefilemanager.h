#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

namespace vesk::test {

// A file manager of the test's own: records what it is asked to show
// (org.freedesktop.FileManager1.ShowItems) on the connection it is given.
class FakeFileManager : public QDBusVirtualObject {
public:
    explicit FakeFileManager(QDBusConnection bus) : m_bus(std::move(bus)) {
        registered = m_bus.registerVirtualObject(kPath, this) && m_bus.registerService(kInterface);
    }
    ~FakeFileManager() override {
        m_bus.unregisterService(kInterface);
        m_bus.unregisterObject(kPath);
    }

    QString introspect(const QString &) const override { return QString(); }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.interface() != kInterface) return false;
        if (message.member() == QLatin1String("ShowItems") && message.arguments().size() == 2) {
            shown << message.arguments().first().toStringList();
            connection.send(message.createReply());
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        }
        return true;
    }

    bool registered = false;
    QList<QStringList> shown;

    inline static const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
    inline static const QString kInterface = QStringLiteral("org.freedesktop.FileManager1");

private:
    QDBusConnection m_bus;
};

} // namespace vesk::test

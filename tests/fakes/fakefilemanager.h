#pragma once
#include "fakes/fakedbusservice.h"

#include <QDBusMessage>
#include <QStringList>

namespace vesk::test {

// A file manager of the test's own: records what it is asked to show
// (org.freedesktop.FileManager1.ShowItems) on the connection it is given.
class FakeFileManager : public FakeDBusService {
public:
    explicit FakeFileManager(QDBusConnection bus) : FakeDBusService(std::move(bus), kInterface, kPath) {}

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

    QList<QStringList> shown;

    inline static const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
    inline static const QString kInterface = QStringLiteral("org.freedesktop.FileManager1");
};

} // namespace vesk::test

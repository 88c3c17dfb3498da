#pragma once
#ifdef VESK_AUTOMATION
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <functional>

class QLocalServer;
class QLocalSocket;
class QQuickItem;

namespace vesk {

// Test-build-only remote control: one JSON object per line over a local
// socket named by VESK_AUTOMATION_SOCKET. Screens add their own commands.
class Automation : public QObject {
    Q_OBJECT
public:
    using Command = std::function<QCoro::Task<QJsonValue>(const QJsonObject &request)>;

    static Automation &instance();
    static void startFromEnvironment();

    bool listen(const QString &path);
    // A later registration of the same name replaces the earlier one.
    void registerCommand(const QString &name, Command command);

    // Finds a visible item by objectName in the window, popups included.
    static QQuickItem *findItem(const QString &objectName);

private:
    using QObject::QObject;
    void onConnection();
    QCoro::Task<> handleLine(QPointer<QLocalSocket> socket, QByteArray line);
    void registerBuiltins();

    QPointer<QLocalServer> m_server;
    QHash<QString, Command> m_commands;
};

} // namespace vesk
#endif

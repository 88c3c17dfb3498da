#pragma once
#ifdef VESK_AUTOMATION
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QKeyCombination>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QLocalServer;
class QLocalSocket;
class QQuickItem;
class QQuickWindow;

namespace vesk {

class LinkSource;
class TrayMenu;
class WindowManager;

// Test-build-only remote control: one JSON object per line over a local
// socket named by VESK_AUTOMATION_SOCKET. Screens add their own commands.
class Automation : public QObject {
    Q_OBJECT
public:
    using Command = std::function<QCoro::Task<QJsonValue>(const QJsonObject &request)>;

    Automation(WindowManager &window, TrayMenu &tray, LinkSource &links, const ErrorReporter &errors, QObject *parent = nullptr);
    ~Automation() override;

    // Listens on $VESK_AUTOMATION_SOCKET, when it is set; once.
    void startFromEnvironment();
    bool listen(const QString &path);
    // A later registration of the same name replaces the earlier one.
    void registerCommand(const QString &name, Command command);

    // Finds a visible item by objectName in the window, popups included.
    QQuickItem *findItem(const QString &objectName) const;
    // Whether the item shows and takes input: visible, and fully faded in
    // (a popup takes no input while it fades in).
    static bool takesInput(const QQuickItem *item);

    // Real input to the window, as a person gives it: a left click at a
    // point of the window (whatever lies there), and a key to whatever
    // holds the focus. False when there is no window.
    bool clickAt(QPointF windowPoint);
    bool pressKey(QKeyCombination key);

    // The desktop's handler of the schemes "recordUrlLaunches" named: every
    // address the application hands the desktop is kept instead of opened.
    Q_INVOKABLE void recordUrlLaunch(const QUrl &url);

private:
    void onConnection();
    QCoro::Task<> handleLine(QPointer<QLocalSocket> socket, QByteArray line);
    void registerBuiltins();

    WindowManager &m_window;
    TrayMenu &m_tray;
    LinkSource &m_links;
    TaskScope m_tasks;
    QPointer<QLocalServer> m_server;
    QHash<QString, Command> m_commands;
    QStringList m_recordedSchemes;
    QStringList m_urlLaunches;
    // Where "press" holds the button down until "release".
    QPointer<QQuickWindow> m_heldIn;
    QPoint m_heldAt;
};

} // namespace vesk
#endif

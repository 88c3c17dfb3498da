#pragma once
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

class QGuiApplication;
class QMenu;
class QSystemTrayIcon;

namespace vesk {

class BrandAssets;
class LocalisationController;
class NodeController;
class TunnelService;
class WindowManager;

// The status-bar icon and its menu. It follows the tunnel: the status line
// names the connected region and the icon takes its "_check" variant.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    struct Item {
        int id = 0;
        enum class Kind { Normal, Separator } kind = Kind::Normal;
        QString label;
        bool disabled = false;
        std::function<void()> onClick;
    };

    // The application's last window closing quits it where no status bar
    // shows the menu; none given (a test's tray), nothing follows it.
    TrayMenu(QGuiApplication *application, WindowManager &window, BrandAssets &brand, const LocalisationController &l10n,
             TunnelService &tunnel, const NodeController &nodes, const ErrorReporter &errors, QObject *parent = nullptr);
    ~TrayMenu() override;

    // Sets the start-up menu and the icon; registers the listener once.
    void setUp();
    // Once the user interface runs, the menu is built from its texts.
    void setTranslated(bool translated) { m_translated = translated; }
    QCoro::Task<> refreshTrayMenu();
    QCoro::Task<> updateTrayIcon();
    // Both, without waiting (the tunnel, the language or the selection changed).
    void refresh();

    void setMenu(QVector<Item> items);
    const QVector<Item> &items() const { return m_items; }
    // Runs the click action of the item with this label; false when there is none.
    bool activate(const QString &label);
    bool trayAvailable() const;
    // The asset the tray icon shows now ("assets/..."); empty before the first icon is set.
    QString iconPath() const { return m_iconPath; }

    void showWindow();
    void hideWindow();
    // Stops the tunnel, then ends the process.
    QCoro::Task<> quitApplication();
    // quitApplication without waiting.
    void quit() { m_tasks.start(quitApplication()); }

private:
    void onActivated(int reason);
    bool tunnelUp() const;
    QString statusRegion() const;

    QGuiApplication *m_application;
    WindowManager &m_window;
    BrandAssets &m_brand;
    const LocalisationController &m_l10n;
    TunnelService &m_tunnel;
    const NodeController &m_nodes;
    TaskScope m_tasks;
    QPointer<QSystemTrayIcon> m_icon;
    QMenu *m_menu = nullptr;
    QVector<Item> m_items;
    QString m_iconPath;
    bool m_listenerRegistered = false;
    bool m_translated = false;
    int m_nextId = 0;
};

} // namespace vesk

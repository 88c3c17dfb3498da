#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace vesk {

// The status-bar icon and its menu.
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

    static TrayMenu &instance();

    // Sets the start-up menu and the icon; registers the listener once.
    void setUp();
    QCoro::Task<> refreshTrayMenu();
    QCoro::Task<> updateTrayIcon();

    void setMenu(QVector<Item> items);
    const QVector<Item> &items() const { return m_items; }
    // Runs the click action of the item with this label; false when there is none.
    bool activate(const QString &label);
    bool trayAvailable() const;

    // Translation of the tray texts; the localisation controller installs it.
    void setTranslator(std::function<QString(const QString &, const QVariantMap &)> t) { m_translate = std::move(t); }
    void setStatusRegion(std::function<QString()> region) { m_region = std::move(region); }
    void setTunnelUp(std::function<bool()> up) { m_tunnelUp = std::move(up); }

private:
    static int nextId();
    void onActivated(int reason);
    QString iconPath() const;

    QPointer<QSystemTrayIcon> m_icon;
    QPointer<QMenu> m_menu;
    QVector<Item> m_items;
    bool m_listenerRegistered = false;
    std::function<QString(const QString &, const QVariantMap &)> m_translate;
    std::function<QString()> m_region;
    std::function<bool()> m_tunnelUp;
};

void showWindow();
void hideWindow();
QCoro::Task<> quitApplication();

} // namespace vesk

/*
 * Keeps a system tray icon and its context menu in step with the tunnel, the window and the
 * interface language. setUp() creates both with a provisional menu; once setTranslated(true) has
 * been called, refresh() and the show and hide actions rebuild the menu from translated texts.
 * Both builds go through setMenu(), which stores the items in m_items and mirrors them into the
 * QMenu, so menu clicks and activate() work from the same list. Quitting stops the tunnel before
 * the event loop is told to exit.
 */
#include "app/shell/traymenu.h"

#include "app/connection/nodecontroller.h"
#include "app/connection/regionname.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/brandassets.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/shell/windowmanager.h"
#include "app/tunnel/tunnelservice.h"

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace vesk {

TrayMenu::TrayMenu(QGuiApplication *application, WindowManager &window, BrandAssets &brand, const LocalisationController &l10n,
                   TunnelService &tunnel, const NodeController &nodes, const ErrorReporter &errors, QObject *parent)
    : QObject(parent), m_application(application), m_window(window), m_brand(brand), m_l10n(l10n), m_tunnel(tunnel), m_nodes(nodes),
      m_tasks(errors) {}

// The menu has no parent and QSystemTrayIcon does not take ownership of it, so it is deleted by
// hand; the icon is a child of this object.
TrayMenu::~TrayMenu() { delete m_menu; }

bool TrayMenu::tunnelUp() const { return m_tunnel.isTunnelConnected(); }

QString TrayMenu::statusRegion() const {
    const auto &selection = m_nodes.selection();
    if (!selection || selection->region.isEmpty()) return {};
    return regionDisplayName(m_nodes, m_l10n, selection->region);
}

void TrayMenu::refresh() {
    m_tasks.start(updateTrayIcon());
    m_tasks.start(refreshTrayMenu());
}

bool TrayMenu::trayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayMenu::setUp() {
    if (!m_menu) m_menu = new QMenu();
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        m_icon->setContextMenu(m_menu);
    }
    // Needs m_icon to exist, since updateTrayIcon() returns at once without it.
    m_tasks.start(updateTrayIcon());
    // These fixed English labels stay until a refresh after setTranslated(true) replaces them;
    // calling setUp() again brings them back.
    setMenu({
        {++m_nextId, Item::Kind::Normal, QStringLiteral("Hide"), false, [this] { hideWindow(); }},
        {++m_nextId, Item::Kind::Separator, QString(), true, nullptr},
        {++m_nextId, Item::Kind::Normal, QStringLiteral("Quit"), false, [this] { m_tasks.start(quitApplication()); }},
    });
    // A lambda connection cannot be made unique by Qt, so the flag keeps a second setUp() from
    // handling one click twice.
    if (!m_listenerRegistered) {
        m_listenerRegistered = true;
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) { onActivated(r); });
    }
    if (trayAvailable()) {
        m_icon->show();
    } else {
        // Without a status bar the menu cannot be reached, so the window's own
        // close button becomes the way out: the menu's quit, tunnel first, so
        // no tunnel is left up with nothing to turn it off.
        logMessage(QStringLiteral("No system tray available: closing the window quits the application"));
        if (m_application) connect(m_application, &QGuiApplication::lastWindowClosed, this, &TrayMenu::quit, Qt::UniqueConnection);
    }
}

void TrayMenu::onActivated(int reason) {
    // The context menu opens itself on a secondary press.
    if (reason == QSystemTrayIcon::Trigger) showWindow();
}

// The items are stored even before setUp() has made the QMenu, so items() and activate() work
// without one.
void TrayMenu::setMenu(QVector<Item> items) {
    m_items = std::move(items);
    if (!m_menu) return;
    m_menu->clear();
    for (const Item &item : m_items) {
        if (item.kind == Item::Kind::Separator) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(item.label);
        action->setEnabled(!item.disabled);
        // Captured by value: item refers into m_items, which the next setMenu() replaces. Ids only
        // count up, so setUp() on a new object uses 1 to 3 and a refresh with the window visible
        // then uses 4 to 9.
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] {
            for (const Item &i : m_items)
                if (i.id == id && i.onClick && !i.disabled) i.onClick();
        });
    }
}

// Takes the first match. The status line is disabled, so asking for its text returns false.
bool TrayMenu::activate(const QString &label) {
    for (const Item &i : m_items) {
        if (i.kind == Item::Kind::Normal && i.label == label && !i.disabled && i.onClick) {
            auto click = i.onClick; // the action may replace the menu
            click();
            return true;
        }
    }
    return false;
}

QCoro::Task<> TrayMenu::refreshTrayMenu() {
    if (!m_translated) co_return; // no user interface yet
    // Visibility and tunnel state are sampled here, so the menu is out of date after either
    // changes until the next refresh.
    const bool visible = m_window.isVisible();
    const bool up = tunnelUp();
    QString status;
    if (up) {
        status = m_l10n.translate(QStringLiteral("tray_status_connected"), {{QStringLiteral("region"), statusRegion()}});
    } else {
        status = m_l10n.translate(QStringLiteral("tray_status_disconnected"));
    }
    QVector<Item> items;
    items.append({++m_nextId, Item::Kind::Normal, status, true, nullptr});
    items.append({++m_nextId, Item::Kind::Separator, QString(), true, nullptr});
    items.append({++m_nextId, Item::Kind::Normal, m_l10n.translate(QStringLiteral("tray_show")), false, [this] { showWindow(); }});
    if (visible)
        items.append({++m_nextId, Item::Kind::Normal, m_l10n.translate(QStringLiteral("tray_hide")), false, [this] { hideWindow(); }});
    items.append({++m_nextId, Item::Kind::Separator, QString(), true, nullptr});
    items.append({++m_nextId, Item::Kind::Normal, m_l10n.translate(QStringLiteral("tray_quit")), false,
                  [this] { m_tasks.start(quitApplication()); }});
    setMenu(items);
    co_return;
}

QCoro::Task<> TrayMenu::updateTrayIcon() {
    if (!m_icon) co_return;
    const QString pattern = tunnelUp() ? QStringLiteral("assets/images/alias/{{source}}/app_icon_check.png")
                                       : QStringLiteral("assets/images/alias/{{source}}/app_icon.png");
    // An unknown or empty brand word falls back to another brand's icon, then the shared one.
    const QString path = co_await m_brand.load(pattern);
    QPixmap pix(QStringLiteral(":/") + path);
    if (pix.isNull()) {
        logMessage(QStringLiteral("Tray icon asset did not load: ") + path);
        co_return;
    }
    // Set only after the image has loaded, so a failed load leaves both the old icon and its path
    // in place.
    m_iconPath = path;
    m_icon->setIcon(QIcon(pix));
}

void TrayMenu::showWindow() {
    m_window.show();
    m_tasks.start(refreshTrayMenu());
}

void TrayMenu::hideWindow() {
    m_window.hide();
    m_tasks.start(refreshTrayMenu());
}

QCoro::Task<> TrayMenu::quitApplication() {
    try {
        VESK_AWAIT(m_tunnel.stopTunnel());
    } catch (const std::exception &e) {
        // A failed stop is logged and not passed on, so the exit below is still reached.
        logMessage(QStringLiteral("Tunnel stop failed while quitting: ") + QString::fromUtf8(e.what()));
    }
    QCoreApplication::exit(0);
}

} // namespace vesk

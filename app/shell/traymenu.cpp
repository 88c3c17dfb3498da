#include "app/shell/traymenu.h"

#include "app/tunnel/tunnelservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/detach.h"
#include "app/foundation/logsink.h"
#include "app/foundation/serviceregistry.h"
#include "app/shell/windowmanager.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace vesk {

TrayMenu &TrayMenu::instance() {
    static TrayMenu tray;
    return tray;
}

int TrayMenu::nextId() {
    static int counter = 0;
    return ++counter;
}

bool TrayMenu::trayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayMenu::setUp() {
    if (!m_menu) m_menu = new QMenu();
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        m_icon->setContextMenu(m_menu);
    }
    detach(updateTrayIcon());
    setMenu({
        {nextId(), Item::Kind::Normal, QStringLiteral("Hide"), false, [] { hideWindow(); }},
        {nextId(), Item::Kind::Separator, QString(), true, nullptr},
        {nextId(), Item::Kind::Normal, QStringLiteral("Quit"), false, [] { detach(quitApplication()); }},
    });
    if (!m_listenerRegistered) {
        m_listenerRegistered = true;
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) { onActivated(r); });
    }
    if (trayAvailable()) {
        m_icon->show();
    } else {
        // Without a status bar the menu cannot be reached, so the window's own
        // close button becomes the way out.
        logMessage(QStringLiteral("No system tray available: closing the window quits the application"));
        qApp->setQuitOnLastWindowClosed(true);
    }
}

void TrayMenu::onActivated(int reason) {
    // The context menu opens itself on a secondary press.
    if (reason == QSystemTrayIcon::Trigger) showWindow();
}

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
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] {
            for (const Item &i : m_items)
                if (i.id == id && i.onClick && !i.disabled) i.onClick();
        });
    }
}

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
    if (!m_translate) co_return; // no user interface yet
    const bool visible = WindowManager::instance().isVisible();
    const bool up = m_tunnelUp && m_tunnelUp();
    QString status;
    if (up) {
        status = m_translate(QStringLiteral("tray_status_connected"), {{QStringLiteral("region"), m_region ? m_region() : QString()}});
    } else {
        status = m_translate(QStringLiteral("tray_status_disconnected"), {});
    }
    QVector<Item> items;
    items.append({nextId(), Item::Kind::Normal, status, true, nullptr});
    items.append({nextId(), Item::Kind::Separator, QString(), true, nullptr});
    items.append({nextId(), Item::Kind::Normal, m_translate(QStringLiteral("tray_show"), {}), false, [] { showWindow(); }});
    if (visible) items.append({nextId(), Item::Kind::Normal, m_translate(QStringLiteral("tray_hide"), {}), false, [] { hideWindow(); }});
    items.append({nextId(), Item::Kind::Separator, QString(), true, nullptr});
    items.append({nextId(), Item::Kind::Normal, m_translate(QStringLiteral("tray_quit"), {}), false, [] { detach(quitApplication()); }});
    setMenu(items);
    co_return;
}

QString TrayMenu::iconPath() const {
    const bool up = m_tunnelUp && m_tunnelUp();
    return QStringLiteral(":/assets/images/alias/%1/app_icon%2.png")
        .arg(AppContext::instance().clipboardSource(), up ? QStringLiteral("_check") : QString());
}

QCoro::Task<> TrayMenu::updateTrayIcon() {
    if (!m_icon) co_return;
    QString path = iconPath();
    QPixmap pix;
    if (QFile::exists(path)) pix.load(path);
    if (pix.isNull()) {
        pix = QPixmap(32, 32);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0xF8, 0xB5, 0x00));
        p.setPen(Qt::NoPen);
        p.drawEllipse(2, 2, 28, 28);
    }
    m_icon->setIcon(QIcon(pix));
    co_return;
}

void showWindow() {
    WindowManager::instance().show();
    detach(TrayMenu::instance().refreshTrayMenu());
}

void hideWindow() {
    WindowManager::instance().hide();
    detach(TrayMenu::instance().refreshTrayMenu());
}

QCoro::Task<> quitApplication() {
    try {
        if (auto tunnel = ServiceRegistry::instance().get<TunnelService>()) co_await stopTunnel(*tunnel);
    } catch (...) {
        logMessage(QStringLiteral("Tunnel stop failed while quitting"));
    }
    QCoreApplication::exit(0);
}

} // namespace vesk

#pragma once
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace vesk {

class AccountController;
class AppContext;
class RemoteConfig;
class UrlOpener;

// One menu entry: the map decoded from the configuration, completed in
// place; keys this code does not know stay as they are. "icon" is a map
// {"codePoint", "mirrored"}: a MaterialIcon::Meaning, or absent.
using MenuItem = QVariantMap;
using MenuGroup = QList<MenuItem>;

QString lookupMenuTitleKey(const QString &route);
// {"codePoint", "mirrored"}, or an invalid QVariant when nothing matches.
QVariant lookupMenuIcon(const QString &text);
bool isMaterialIcon(const QVariant &icon);

struct MenusDeps {
    const RemoteConfig &config;
    AppContext &context;
    const AccountController &account;
    UrlOpener &urls;
    const ErrorReporter &errors;
};

// The configurable menus: the home screen's app bar, the main menu's groups
// and the contact list, each replaced whole by its loader.
class Menus : public QObject {
    Q_OBJECT
public:
    explicit Menus(MenusDeps deps, QObject *parent = nullptr);

    QList<MenuItem> appBarMenus() const { return m_appBar; }
    QList<MenuGroup> mainMenuGroups() const;
    QList<MenuItem> contactMenus() const { return m_contact; }

    // Reloads the three lists from the current configuration without waiting.
    void buildMenus();
    QCoro::Task<> loadAppBarMenus(std::optional<QString> text);
    QCoro::Task<> loadMainMenuGroups(std::optional<QString> text);
    QCoro::Task<> loadContactMenus(std::optional<QString> text);

    QList<MenuGroup> buildDefaultMainMenu() const;
    QList<MenuItem> buildDefaultContactMenus() const;

    MenuItem &normaliseMenuItem(MenuItem &item) const;
    QCoro::Task<MenuItem> validateMenuItem(MenuItem item);
    QCoro::Task<MenuItem> checkMenuLink(MenuItem item);
    QCoro::Task<MenuGroup> validateMenuGroup(QVariant value);

    bool audienceMatches(const QVariantList &tags) const;

Q_SIGNALS:
    // A list was replaced.
    void changed();

private:
    enum ListId { AppBar = 0, MainGroups = 1, Contact = 2 };
    quint64 beginRun(ListId id) { return ++m_started[id]; }
    bool mayPublish(ListId id, quint64 run);
    QCoro::Task<QList<MenuItem>> validateAll(QList<MenuItem> items, bool linkOnly);
    QCoro::Task<QList<MenuItem>> validateShownItems(QString text);
    QCoro::Task<QList<MenuItem>> checkedDefaultContacts();

    MenusDeps m_deps;
    QList<MenuItem> m_appBar;
    QList<MenuGroup> m_mainGroups;
    QList<MenuItem> m_contact;
    bool m_mainIsDefault = true;
    // A loader publishes only when no run started after it has published,
    // so a slow older answer never replaces a newer one.
    quint64 m_started[3] = {0, 0, 0};
    quint64 m_published[3] = {0, 0, 0};
    TaskScope m_tasks;
};

} // namespace vesk

#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace vesk {

// One menu entry: the map decoded from the configuration, completed in
// place; keys this code does not know stay as they are. "icon" is a map
// {"codePoint", "mirrored"} of the Material Icons font, or absent.
using MenuItem = QVariantMap;
using MenuGroup = QList<MenuItem>;

inline constexpr int kGlyphLink = 0xF85A;

// The three process-wide lists, replaced whole by their loaders.
QList<MenuItem> appBarMenus();
QList<MenuGroup> mainMenuGroups();
QList<MenuItem> contactMenus();

// Reloads the three lists from the current configuration without waiting.
void buildMenus();
QCoro::Task<> loadAppBarMenus(std::optional<QString> text);
QCoro::Task<> loadMainMenuGroups(std::optional<QString> text);
QCoro::Task<> loadContactMenus(std::optional<QString> text);

QList<MenuGroup> buildDefaultMainMenu();
QList<MenuItem> buildDefaultContactMenus();

MenuItem &normaliseMenuItem(MenuItem &item);
QCoro::Task<MenuItem> validateMenuItem(MenuItem item);
QCoro::Task<MenuItem> checkMenuLink(MenuItem item);
QCoro::Task<MenuGroup> validateMenuGroup(QVariant value);

bool audienceMatches(const QVariantList &tags);
QString lookupMenuTitleKey(const QString &route);
// {"codePoint", "mirrored"}, or an invalid QVariant when nothing matches.
QVariant lookupMenuIcon(const QString &text);
bool isMaterialIcon(const QVariant &icon);

// Tests only: back to the initial lists.
void resetMenusForTest();

} // namespace vesk

#pragma once
#include "app/content/menuentries.h"
#include "app/content/settingsscreendeps.h"
#include "app/foundation/taskscope.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// The state behind the main menu page: the brand picture, the configured
// groups and, at the bottom, the entry that signs in or out. The entry's
// sizes are read once when the page opens; the list reads the configured
// sizes at every rebuild.
class MainMenuState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The menu route builds its state.")
    // Empty until the brand picture is found.
    Q_PROPERTY(QString brandSource READ brandSource NOTIFY brandSourceChanged)
    Q_PROPERTY(vesk::MenuEntries *entries READ entries CONSTANT)
    Q_PROPERTY(QString signInRoute READ signInRoute NOTIFY changed)
    Q_PROPERTY(int signInIcon READ signInIcon NOTIFY changed)
    Q_PROPERTY(bool signInIconMirrored READ signInIconMirrored NOTIFY changed)
    Q_PROPERTY(QString signInTitle READ signInTitle NOTIFY changed)
    Q_PROPERTY(double iconSize READ iconSize CONSTANT)
    Q_PROPERTY(double titleSize READ titleSize CONSTANT)
    Q_PROPERTY(double verticalPadding READ verticalPadding CONSTANT)
public:
    static inline const QString kBrandPattern = QStringLiteral("assets/images/alias/{{source}}/brand{{lang}}.png");

    explicit MainMenuState(SettingsScreenDeps deps, QObject *parent = nullptr);

    QString brandSource() const { return m_brandSource; }
    MenuEntries *entries() { return &m_entries; }
    // "logout" while signed in, else "login".
    QString signInRoute() const;
    int signInIcon() const;
    bool signInIconMirrored() const;
    QString signInTitle() const;
    double iconSize() const { return m_sizes.iconSize(); }
    double titleSize() const { return m_sizes.titleSize(); }
    double verticalPadding() const { return m_sizes.verticalPadding; }

    // A tap on a row of the list: its route takes the menu's place, unless
    // the configuration made the entry inert.
    Q_INVOKABLE void openEntry(int row);
    Q_INVOKABLE void openSignIn();

Q_SIGNALS:
    void changed();
    void brandSourceChanged();

private:
    void rebuild();
    void openInPlace(const QString &route);

    SettingsScreenDeps m_deps;
    MenuSizes m_sizes;
    QString m_brandSource;
    MenuEntries m_entries;
    TaskScope m_tasks;
};

} // namespace vesk

#pragma once
#include "app/content/settingsscreendeps.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace vesk {

// The state behind the languages page: one card per supported language,
// each named in its own language, and the snack bar that confirms a switch.
class LanguagesState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The languages route builds its state.")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QStringList codes READ codes CONSTANT)
    Q_PROPERTY(QString current READ current NOTIFY changed)
    Q_PROPERTY(QString snackText READ snackText NOTIFY snackChanged)
    Q_PROPERTY(bool snackShown READ snackShown NOTIFY snackChanged)
public:
    static constexpr std::chrono::milliseconds kSnackTime{4000};

    explicit LanguagesState(SettingsScreenDeps deps, QObject *parent = nullptr);

    QString title() const;
    QStringList codes() const;
    QString current() const;
    // The language's name in its own table.
    Q_INVOKABLE QString nameOf(const QString &code) const;
    QString snackText() const { return m_snackText; }
    bool snackShown() const { return m_snackTimer.isActive(); }

    // A tap on a card: a new language is switched to and confirmed in the
    // snack bar; every tap is reported, the current language's too.
    Q_INVOKABLE void choose(const QString &code);

Q_SIGNALS:
    void changed();
    void snackChanged();

private:
    SettingsScreenDeps m_deps;
    QString m_snackText;
    QTimer m_snackTimer;
};

} // namespace vesk

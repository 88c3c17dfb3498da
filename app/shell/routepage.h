/*
 * Carries what the view needs to show one page: the identity and arguments given to the
 * constructor, and an optional state object attached afterwards through setState. The properties
 * are CONSTANT and have no change signals, so QML bindings read them once and do not follow later
 * changes.
 */
#pragma once
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// One page on the navigation stack, as the view sees it.
class RoutePage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The router builds its pages.")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString location READ location CONSTANT)
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(QString source READ source CONSTANT)
    Q_PROPERTY(QVariantMap args READ args CONSTANT)
    Q_PROPERTY(bool notFound READ notFound CONSTANT)
    Q_PROPERTY(QString error READ error CONSTANT)
    // The screen state the page shows, owned by the page; null when the view needs none.
    Q_PROPERTY(QObject *state READ state CONSTANT)
public:
    RoutePage(QString name, QString location, QString path, QString source, QVariantMap args, bool notFound,
              QString error, QObject *parent)
        : QObject(parent), m_name(std::move(name)), m_location(std::move(location)), m_path(std::move(path)),
          m_source(std::move(source)), m_args(std::move(args)), m_notFound(notFound), m_error(std::move(error)) {}
    QObject *state() const { return m_state; }
    // Call this before the view reads the state, because a later change is not announced. It
    // stores the pointer and does not reparent the object, which has to stay alive as long as the
    // page is shown.
    void setState(QObject *state) { m_state = state; }
    QString name() const { return m_name; }
    QString location() const { return m_location; }
    QString path() const { return m_path; }
    QString source() const { return m_source; }
    QVariantMap args() const { return m_args; }
    bool notFound() const { return m_notFound; }
    QString error() const { return m_error; }

private:
    QString m_name, m_location, m_path, m_source;
    QVariantMap m_args;
    bool m_notFound;
    QString m_error;
    QObject *m_state = nullptr;
};

} // namespace vesk

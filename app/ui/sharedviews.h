#pragma once
#include "app/foundation/viewservices.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantList>

namespace vesk {

class AppContext;
class FrameActions;
class LocalisationController;

// What the shared QML views ask of C++: the page frame's repair buttons,
// the brand icon path and the loading button's geometry.
class SharedViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The one the composition root bound to the asking engine.
    static SharedViews *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<SharedViews>(engine); }
    SharedViews(const LocalisationController &l10n, AppContext &context, FrameActions &frame, QObject *parent = nullptr)
        : QObject(parent), m_l10n(l10n), m_context(context), m_frame(frame) {}
    // The frame's own actions, decided when the frame is built: each
    // {"kind": "recheck"|"serviceReset", "codePoint"}.
    Q_INVOKABLE QVariantList pageFrameActions() const;
    Q_INVOKABLE void runFrameAction(const QString &kind);
    Q_INVOKABLE QString brandIconSource() const;
    Q_INVOKABLE double loadingButtonWidth(double controllerValue) const;
    Q_INVOKABLE bool loadingButtonShowsLabel(double controllerValue) const;
    // The text that draws an icon (a MaterialIcon::Meaning, which is its
    // code point in the installed icon font); empty for none.
    Q_INVOKABLE QString glyph(int icon) const;
    Q_INVOKABLE QString translate(const QString &key) const;

private:
    const LocalisationController &m_l10n;
    AppContext &m_context;
    FrameActions &m_frame;
};

} // namespace vesk

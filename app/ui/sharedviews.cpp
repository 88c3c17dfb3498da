/*
 * Gives QML a single object to call, passing most requests on to the frame actions, the
 * translations and the button functions. Only the icon path and the glyph text are worked out
 * here.
 */
#include "app/ui/sharedviews.h"

#include "app/foundation/appcontext.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/frameactions.h"
#include "app/ui/screenstate.h"

#include <QFile>

namespace vesk {

QVariantList SharedViews::pageFrameActions() const { return m_frame.pageFrameActions(); }

void SharedViews::runFrameAction(const QString &kind) { m_frame.runFrameAction(kind); }

QString SharedViews::brandIconSource() const {
    const QString path = m_context.fillTemplate(QStringLiteral("assets/images/alias/{{source}}/icon.png"));
    // Identity values are ours, but a path still must not leave the bundle.
    if (path.contains(QLatin1String("..")) || path.contains(QLatin1String("{{"))) return {};
    // The same path needs two prefixes: QFile finds resources under ":/", QML loads them from
    // "qrc:/". A missing icon gives an empty string.
    if (!QFile::exists(QStringLiteral(":/") + path)) return {};
    return QStringLiteral("qrc:/") + path;
}

QString SharedViews::glyph(int icon) const {
    if (icon <= 0) return {};
    // Going through UCS-4 lets code points above 0xFFFF become the surrogate pair a QString needs.
    const char32_t cp = char32_t(icon);
    return QString::fromUcs4(&cp, 1);
}

QString SharedViews::translate(const QString &key) const { return m_l10n.translate(key); }

double SharedViews::loadingButtonWidth(double t) const { return vesk::loadingButtonWidth(t); }
bool SharedViews::loadingButtonShowsLabel(double t) const { return vesk::loadingButtonShowsLabel(t); }

} // namespace vesk

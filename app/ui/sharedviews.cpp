#include "app/ui/sharedviews.h"

#include "app/foundation/appcontext.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/frameactions.h"
#include "app/ui/screenstate.h"

#include <QFile>
#include <QHash>

namespace vesk {

QVariantList SharedViews::pageFrameActions() const { return m_frame.pageFrameActions(); }

void SharedViews::runFrameAction(const QString &kind) { m_frame.runFrameAction(kind); }

QString SharedViews::brandIconSource() const {
    const QString path = m_context.fillTemplate(QStringLiteral("assets/images/alias/{{source}}/icon.png"));
    // Identity values are ours, but a path still must not leave the bundle.
    if (path.contains(QLatin1String("..")) || path.contains(QLatin1String("{{"))) return {};
    if (!QFile::exists(QStringLiteral(":/") + path)) return {};
    return QStringLiteral("qrc:/") + path;
}

QString SharedViews::glyph(int codePoint) const {
    // Code points the installed icon font lacks, drawn with the glyph of the
    // same meaning that it has.
    static const QHash<int, int> equivalents{
        {0xF0532, 0xE316}, {0xF052F, 0xE313}, {0xF0586, 0xE163}, {0xF85A, 0xE157}, {0xF37D, 0xE8D1},
        {0xF6A8, 0xE1B1},  {0xF6DF, 0xE875},  {0xF88B, 0xE879},  {0xF88A, 0xE890},
        {0xE08F, 0xE87A}, // recommended sites: explore
        {0xE115, 0xE868}, // bug report
        {0xE139, 0xE5C9}, // dialog close
        {0xE2F2, 0xE869}, // repair network: build
        {0xE33C, 0xE897}, // not allowed: lock
        {0xE33D, 0xE88E}, // about: info
        {0xE366, 0xE894}, // languages
        {0xE37B, 0xE0F0}, // feature request: light bulb
        {0xE450, 0xE7F4}, // notice: notifications
        {0xE45C, 0xE80D}, // share
        {0xE491, 0xE7FD}, // guest: person
        {0xE496, 0xE7FF}, // nobody yet: person outline
        {0xE4A9, 0xE0B7}, // contact: chat
        {0xE581, 0xE8B8}, // settings
        {0xE60C, 0xEA12}, // store front
        {0xE669, 0xE5D2}, // menu
        {0xEF7A, 0xE889}, // share history: history
        {0xE5B5, 0xE5D5}, // re-check hosts: refresh
        {0xE51B, 0xF053}, // service reset: restart
        {0xF05BD, 0xE9E4}, // diagnostics test: speed
    };
    const char32_t cp = char32_t(equivalents.value(codePoint, codePoint));
    return QString::fromUcs4(&cp, 1);
}

QString SharedViews::translate(const QString &key) const { return m_l10n.translate(key); }

double SharedViews::loadingButtonWidth(double t) const { return vesk::loadingButtonWidth(t); }
bool SharedViews::loadingButtonShowsLabel(double t) const { return vesk::loadingButtonShowsLabel(t); }

} // namespace vesk

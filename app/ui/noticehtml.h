#pragma once
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace vesk {

// Whether a text is HTML: the configured "html_check_regex" (a closing tag
// by default) finds a match. An empty text or pattern means plain text.
bool isHtml(const QString &text);

// The notice style sheet, each selector's entry replaced whole by an override.
QString noticeStyleSheet(const QVariantMap &overrides = {});

// A notice as the rich-text renderer may show it: scripts, styles and event
// attributes removed, pictures kept only from https, data and the
// application's own resources, and the style sheet applied inline.
QString renderNoticeHtml(const QString &html, const QVariantMap &overrides = {});

// What NoticeHtml.qml binds to.
class NoticeHtml : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE QString render(const QString &html, const QVariantMap &overrides = {}) const {
        return renderNoticeHtml(html, overrides);
    }
    Q_INVOKABLE bool isHtml(const QString &text) const { return vesk::isHtml(text); }
    // A tapped link: opened with the default analytics event.
    Q_INVOKABLE void openLink(const QString &url) const;
};

} // namespace vesk

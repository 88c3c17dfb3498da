#pragma once
#include "app/foundation/viewservices.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantMap>

namespace vesk {

class ConfigValues;
class UrlOpener;

// Whether a text is HTML: the configured "html_check_regex" (a closing tag
// by default) finds a match. An empty text or pattern means plain text.
bool isHtml(const ConfigValues &config, const QString &text);

// The notice style sheet, each selector's entry replaced whole by an override.
QString noticeStyleSheet(const QVariantMap &overrides = {});

// A notice as the rich-text renderer may show it: scripts, styles and event
// attributes removed, pictures kept only from https, data and the
// application's own resources, and the style sheet applied inline.
QString renderNoticeHtml(const QString &html, const QVariantMap &overrides = {});

// What NoticeHtml.qml binds to.
class NoticeHtml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Notices)
    QML_SINGLETON
public:
    // The one the composition root bound to the asking engine.
    static NoticeHtml *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<NoticeHtml>(engine); }
    NoticeHtml(const ConfigValues &config, UrlOpener &urls, QObject *parent = nullptr)
        : QObject(parent), m_config(config), m_urls(urls) {}
    Q_INVOKABLE QString render(const QString &html, const QVariantMap &overrides = {}) const {
        return renderNoticeHtml(html, overrides);
    }
    Q_INVOKABLE bool isHtml(const QString &text) const { return vesk::isHtml(m_config, text); }
    // What a notice says without its markup, for assistive technology.
    Q_INVOKABLE QString plainText(const QString &html) const;
    // A tapped link: opened with the default analytics event.
    Q_INVOKABLE void openLink(const QString &url) const;

private:
    const ConfigValues &m_config;
    UrlOpener &m_urls;
};

} // namespace vesk

#pragma once
#include <QCoro/QCoroTask>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace vesk {

// Hands a URL to the desktop's external application for its scheme.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // Whether the desktop has a handler for the URL's scheme.
    virtual QCoro::Task<bool> canLaunch(const QUrl &url) = 0;
    virtual QCoro::Task<bool> launch(const QUrl &url) = 0;
};

// The desktop's opener (xdg handlers through QDesktopServices).
class DesktopUrlLauncher : public UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(const QUrl &url) override;
    QCoro::Task<bool> launch(const QUrl &url) override;

    // Schemes some installed application declares it handles, from the
    // desktop entries and mimeapps lists under the XDG folders.
    static QStringList handledSchemes();
};

} // namespace vesk

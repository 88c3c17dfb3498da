#pragma once
#include "platform/shareservice.h"
#include "platform/urllauncher.h"

#include <QDBusConnection>

#include <functional>
#include <optional>

namespace vesk {

// Sharing on a Linux desktop: text goes to the clipboard, or into a new
// e-mail (a "mailto:" link with the text as its body); a file is shown in its
// folder by the file manager (org.freedesktop.FileManager1 on the bus it is
// given), or opened by its application when no file manager answers.
class DesktopShareService : public ShareService {
public:
    // The launcher must outlive the service.
    DesktopShareService(QDBusConnection bus, UrlLauncher &launcher);
    // The bus is reached only when a file is first shared.
    DesktopShareService(std::function<QDBusConnection()> connectBus, UrlLauncher &launcher);

    void copyText(const QString &text) override;
    QString clipboardText() const override;
    QCoro::Task<bool> shareText(QString text) override;
    QCoro::Task<bool> shareFile(QString path) override;

    // The e-mail link carrying the text as its body, and nothing else.
    static QUrl mailLink(const QString &text);

private:
    std::function<QDBusConnection()> m_connectBus;
    std::optional<QDBusConnection> m_bus;
    UrlLauncher &m_launcher;
};

} // namespace vesk

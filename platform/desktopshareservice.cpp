/*
 * Copies text through the application clipboard, mails text through the launcher, and asks a file
 * manager over D-Bus to show a file, with the launcher as fallback. The two share calls are
 * coroutines that yield the launcher's answer, or true once the file manager has replied. The bus
 * is given at construction or connected for the first accepted file, then kept in m_bus.
 */
#include "platform/desktopshareservice.h"

#include "platform/dbuscall.h"

#include <QClipboard>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>

namespace vesk {

namespace {
// Long enough for the desktop to start its file manager on demand.
constexpr int kFileManagerTimeoutMs = 10000;
} // namespace

DesktopShareService::DesktopShareService(QDBusConnection bus, UrlLauncher &launcher) : m_bus(std::move(bus)), m_launcher(launcher) {}

DesktopShareService::DesktopShareService(std::function<QDBusConnection()> connectBus, UrlLauncher &launcher)
    : m_connectBus(std::move(connectBus)), m_launcher(launcher) {}

void DesktopShareService::copyText(const QString &text) { QGuiApplication::clipboard()->setText(text); }

QString DesktopShareService::clipboardText() const {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

// The text "a&cc=b" becomes "mailto:?body=a%26cc%3Db", which is still a single field.
QUrl DesktopShareService::mailLink(const QString &text) {
    // Every reserved character is escaped, so that the text cannot end the
    // body and add recipients, headers or attachments of its own.
    return QUrl::fromEncoded("mailto:?body=" + QUrl::toPercentEncoding(text), QUrl::StrictMode);
}

QCoro::Task<bool> DesktopShareService::shareText(QString text) {
    const QUrl link = mailLink(text);
    co_return co_await m_launcher.launch(link);
}

QCoro::Task<bool> DesktopShareService::shareFile(QString path) {
    const QFileInfo file(path);
    // A relative path, a folder or a missing file ends here, before a bus is connected.
    if (!file.isAbsolute() || !file.isFile()) co_return false;
    const QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());

    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QString::fromUtf8(url.toEncoded())} << QString();
    // m_bus is empty only after the second constructor, the one that sets m_connectBus.
    if (!m_bus) m_bus = m_connectBus();
    const QDBusMessage reply = co_await callDBus(*m_bus, call, kFileManagerTimeoutMs);
    // An error reply falls through to the launcher.
    if (reply.type() == QDBusMessage::ReplyMessage) co_return true;
    co_return co_await m_launcher.launch(url);
}

} // namespace vesk

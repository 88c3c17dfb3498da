#include "app/foundation/ecmapattern.h"
#include "app/shell/headlessrefresh.h"
#include "app/shell/startup.h"
#include "platform/linksource.h"
#include "platform/methodchannel.h"
#include "runner/appdelegate.h"
#include "runner/singleinstance.h"
#include "runner/vpnplugin.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

using namespace vesk;

namespace {
QString linkArgument(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (!arg.startsWith(QLatin1Char('-')) && arg.contains(QLatin1String("://"))) return arg;
    }
    return {};
}

// The switch the installed user timer starts the background refresh with.
constexpr const char *kBackgroundSwitch = "--background-refresh";

bool hasSwitch(int argc, char **argv, const char *name) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], name) == 0) return true;
    return false;
}

void chooseDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return;
    std::fprintf(stderr, "No display found: running offscreen\n");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
}
} // namespace

int main(int argc, char **argv) {
    usePatternInterpreter();
    const bool background = hasSwitch(argc, argv, kBackgroundSwitch);
    if (background) {
        // A scheduled run shows nothing: it needs no display, and one that
        // went away with its session must not stop it.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
    } else {
        chooseDisplay();
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vesk"));
    QApplication::setOrganizationName(QStringLiteral("vesk"));
    QApplication::setQuitOnLastWindowClosed(AppDelegate::shouldTerminateAfterLastWindowClosed());

    if (background) {
        // Beside a running window, not through it: the run neither forwards
        // to the window's single-instance socket (which would bring the
        // window up) nor takes it (a window started meanwhile would hand
        // itself to a run about to end). It sends no tunnel command, so the
        // VPN channel has no handler and the helper is never reached.
        LinkSource links;
        MethodChannel vpnChannel(QLatin1String(VPNPlugin::channelName));
        const std::unique_ptr<Application> run = backgroundMain(app, links, vpnChannel);
        return app.exec();
    }

    // Links from the command line and from later launches wait here until
    // the application listens.
    LinkSource links;
    const QString link = linkArgument(argc, argv);
    const QString socketPath = qEnvironmentVariableIsEmpty("VESK_INSTANCE_SOCKET")
                                   ? SingleInstance::defaultSocketPath()
                                   : qEnvironmentVariable("VESK_INSTANCE_SOCKET");
    SingleInstance instance(socketPath);
    if (instance.forwardToRunning(link)) return 0;
    instance.listen();
    QObject::connect(&instance, &SingleInstance::reopenRequested, [] { AppDelegate::reopenWindows(); });
    QObject::connect(&instance, &SingleInstance::linkReceived, [&links](const QString &l) { AppDelegate::forwardLink(links, l); });
    AppDelegate::forwardLink(links, link);

    // The plugin is the channel's child and goes with it.
    MethodChannel vpnChannel(QLatin1String(VPNPlugin::channelName));
    VPNPlugin::registerWithChannel(&vpnChannel, HelperEnvironment::fromDeployment());

    // Declared after the QApplication and the channel, so it goes first.
    const std::unique_ptr<Application> application = appMain(app, links, vpnChannel);
    return app.exec();
}

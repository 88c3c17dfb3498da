#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class QGuiApplication;

namespace vesk {

class CompositionRoot;
class LinkSource;
class MethodChannel;

// The running application: its composition root. It must go before the
// QApplication does, as the window and the tray need one to be destroyed.
class Application {
public:
    explicit Application(std::unique_ptr<CompositionRoot> root);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;
    CompositionRoot &root() const { return *m_root; }

private:
    std::unique_ptr<CompositionRoot> m_root;
};

// The composition root over the desktop's platform layers and the running
// application (none: never active), with the deployment settings of this
// installation; what appMain runs.
std::unique_ptr<CompositionRoot> buildCompositionRoot(QGuiApplication *application, LinkSource &links,
                                                      MethodChannel &vpnChannel);

// The library's entry point: builds the composition root over the desktop's
// platform layers and the runner's application, link source and VPN channel,
// starts the start-up sequence and returns at once.
std::unique_ptr<Application> appMain(QGuiApplication &application, LinkSource &links, MethodChannel &vpnChannel);

// The start-up sequence over a root: service set-up, identity, the tunnel,
// the window and tray, then the root view. Any failure before the window
// is shown is reported as "error_app_init" and shown with a way out.
QCoro::Task<> runStartup(CompositionRoot &root);

// The set-up steps alone (a background run needs them too).
QCoro::Task<> setUpServices(CompositionRoot &root);
// The identity values: device identifier, description and analytics defaults.
QCoro::Task<> initIdentity(CompositionRoot &root);

} // namespace vesk

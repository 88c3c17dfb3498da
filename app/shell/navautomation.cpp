/*
 * Registers automation commands that let a test driver inspect and steer the router and the
 * dialogs, in builds with VESK_AUTOMATION. Each handler is a coroutine that looks up the live
 * object when the command arrives, answers with JSON, and throws std::runtime_error where its
 * preconditions don't hold.
 */
#include "app/shell/navautomation.h"

#ifdef VESK_AUTOMATION
#include "app/ui/dialogservice.h"
#include "app/shell/approuter.h"
#include "app/shell/automation.h"
#include "app/shell/initialisedsignal.h"
#include "app/shell/minimalstart.h"

#include <QJsonArray>
#include <QJsonObject>

#include <stdexcept>
#endif

namespace vesk {

void registerNavigationAutomation() {
#ifdef VESK_AUTOMATION
    auto &a = Automation::instance();
    a.registerCommand("route", [](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        // Looked up per call rather than captured at registration, since the root router may not
        // exist yet at that point.
        AppRouter *router = AppRouter::root();
        if (!router) throw std::runtime_error("no router");
        QJsonArray stack;
        // Bottom page first. An unmatched page is listed as "notFound" in place of its name, so a
        // stack might read ["home", "notFound"].
        for (RoutePage *p : router->pages()) stack.append(p->notFound() ? QStringLiteral("notFound") : p->name());
        // Stays null on an empty stack; "notFound" then reads false and "args" is an empty object.
        const RoutePage *top = router->pages().isEmpty() ? nullptr : router->pages().last();
        co_return QJsonObject{{"name", router->currentName()},
                              {"location", router->currentLocation()},
                              {"path", router->currentPath()},
                              {"notFound", top && top->notFound()},
                              {"args", top ? QJsonObject::fromVariantMap(top->args()) : QJsonObject()},
                              {"stack", stack},
                              {"initialised", InitialisedSignal::instance().isCompleted()}};
    });
    a.registerCommand("go", [](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        AppRouter *router = AppRouter::root();
        if (!router) throw std::runtime_error("no router");
        // A missing or non-string location reaches the router as an empty string. The reply is
        // read straight after the call, so it gives the router's state at that moment.
        router->go(req.value("location").toString());
        co_return QJsonObject{{"name", router->currentName()}, {"location", router->currentLocation()}};
    });
    a.registerCommand("finishStart", [](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        // Lets a start-up held by VESK_AUTOMATION_HOLD_START go on. The reply doesn't wait for the
        // navigation that follows.
        MinimalStart::instance().release();
        co_return true;
    });
    a.registerCommand("dialogs", [](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        QJsonArray out;
        for (const QVariant &v : DialogService::instance().dialogs()) {
            const QVariantMap d = v.toMap();
            QJsonArray messages, buttons;
            for (const QVariant &m : d.value("messages").toList()) messages.append(m.toMap().value("text").toString());
            for (const QVariant &b : d.value("buttons").toList()) buttons.append(b.toMap().value("text").toString());
            // The close icon is not among the dialog's buttons, so it is added last under the name
            // "close". A dialog with an OK button and the icon lists ["OK", "close"].
            if (d.value("closeIcon").toBool()) buttons.append(QStringLiteral("close"));
            out.append(QJsonObject{{"id", d.value("id").toInt()},
                                   {"kind", d.value("kind").toString()},
                                   {"title", d.value("title").toString()},
                                   {"icon", d.value("icon").toMap().value("kind").toString()},
                                   {"messages", messages},
                                   {"buttons", buttons}});
        }
        co_return out;
    });
    a.registerCommand("answer", [](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        // Checked first so that the driver can tell "nothing is open" from "the open dialog lacks
        // this button", which answer() reports by returning false.
        if (DialogService::instance().openIds().isEmpty()) throw std::runtime_error("no dialog is open");
        if (!DialogService::instance().answer(req.value("button").toString()))
            throw std::runtime_error("the topmost dialog has no such button");
        co_return true;
    });
#endif
}

} // namespace vesk

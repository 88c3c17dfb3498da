#include "support/userquit.h"

#include "support/asynctest.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace vesk::test {

namespace {
// A client that answers nothing within this is taken as hung.
constexpr std::chrono::seconds kAnswerBound{10};
// The exit may come before the answer to the command that caused it.
constexpr std::chrono::seconds kLastAnswerBound{2};

std::string lastLines(const QByteArray &output) {
    if (output.isEmpty()) return {};
    constexpr qsizetype kTail = 6000;
    return "\nthe client's last output:\n" + output.right(kTail).toStdString();
}
} // namespace

void expectCleanExit(const QProcess &process, const QByteArray &output) {
    if (process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "the client crashed on its way out (signal " << process.exitCode() << ")" << lastLines(output);
        return;
    }
    EXPECT_EQ(process.exitCode(), 0) << "the client's exit code" << lastLines(output);
}

void quitAsUser(QProcess &process, const AutomationRequest &request, const std::function<QByteArray()> &output) {
    if (process.state() != QProcess::NotRunning) {
        const auto window = request(QStringLiteral("window"), {}, kAnswerBound);
        if (!window) {
            ADD_FAILURE() << "the client stopped answering before its quit" << lastLines(output());
        } else {
            const QJsonObject shown = window->value(QStringLiteral("value")).toObject();
            // Without a tray the close button is the way out; a hidden window
            // (or none, after a failed start) leaves the tray entry alone.
            const bool closeButton = !shown.value(QStringLiteral("trayAvailable")).toBool()
                                     && shown.value(QStringLiteral("visible")).toBool();
            if (closeButton) {
                request(QStringLiteral("closeWindow"), {}, kLastAnswerBound);
            } else {
                // The quit entry is the menu's last, whatever language it is in yet.
                const auto tray = request(QStringLiteral("tray"), {}, kAnswerBound);
                const QJsonArray items = tray ? tray->value(QStringLiteral("value")).toArray() : QJsonArray();
                const QString label = items.isEmpty() ? QString() : items.last().toObject().value(QStringLiteral("label")).toString();
                EXPECT_FALSE(label.isEmpty()) << "the tray has no quit entry";
                request(QStringLiteral("trayClick"), {{QStringLiteral("label"), label}}, kLastAnswerBound);
            }
        }
        if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, kQuitBound)) {
            ADD_FAILURE() << "the client did not end within " << kQuitBound.count() << " s of its user's quit" << lastLines(output());
            process.kill();
            process.waitForFinished(5000);
            return;
        }
    }
    expectCleanExit(process, output());
}

} // namespace vesk::test

#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace vesk::test {

// One automation request and its answer, none when it did not come in time.
using AutomationRequest = std::function<std::optional<QJsonObject>(const QString &cmd, const QJsonObject &fields,
                                                                   std::chrono::milliseconds bound)>;

// How long a client may take from its user's quit to its end: it turns the
// tunnel off first, and the helper may take its own time-out to answer.
inline constexpr std::chrono::seconds kQuitBound{20};

// Ends a running client the way its user does: the tray's quit entry, or the
// window's close button where the desktop has no tray (the tray cannot be
// reached there). Waits for the end while this process's event loop runs, so
// stand-ins living here answer the client on its way out. The running test
// fails unless the client ends normally with exit code 0 within the bound; one
// that does not end is killed. `output` gives what the client wrote, for the
// failure's message (empty where its output went to the test's own).
void quitAsUser(QProcess &process, const AutomationRequest &request, const std::function<QByteArray()> &output);

// The running test fails unless the ended process exited normally with code 0.
void expectCleanExit(const QProcess &process, const QByteArray &output);

} // namespace vesk::test

// vesk-sim-helper --socket PATH --log FILE [options]
// A simulated privileged helper for the demo and whole-process tests.
#include "platform/corelibrarypath.h"
#include "sim/helper/simhelper.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using vesk::sim::SimHelper;

// Options are turned into a configured SimHelper before it starts listening, so a client that
// connects early meets the final version, scripts and access answer. Bad usage, a log that cannot
// be opened and a failed listen all end with exit code 2 and a line on stderr.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated privileged helper"));
    parser.addHelpOption();
    const QCommandLineOption socketOpt(QStringLiteral("socket"), QStringLiteral("Socket to listen on."), QStringLiteral("PATH"));
    const QCommandLineOption logOpt(QStringLiteral("log"), QStringLiteral("File receiving one JSON line per operation."), QStringLiteral("FILE"));
    const QCommandLineOption versionOpt(QStringLiteral("version"), QStringLiteral("Reported version, VER:BUILD (default 1.0.0:1)."), QStringLiteral("VER:BUILD"));
    const QCommandLineOption accessOpt(QStringLiteral("access-fail"), QStringLiteral("Answer access with failure CODE and NAME."), QStringLiteral("CODE:NAME"));
    const QCommandLineOption scriptOpt(QStringLiteral("script"), QStringLiteral("Behaviour of one operation: OP=answer|never|drop|delay:MS (repeatable)."), QStringLiteral("OP=BEHAVIOUR"));
    const QCommandLineOption coreOpt(QStringLiteral("core-path"), QStringLiteral("The one accepted core library path (default: beside this program)."), QStringLiteral("PATH"));
    const QCommandLineOption downOpt(QStringLiteral("tunnel-stays-down"), QStringLiteral("Acknowledge starts but report the tunnel down."));
    parser.addOptions({socketOpt, logOpt, versionOpt, accessOpt, scriptOpt, coreOpt, downOpt});
    parser.process(app);

    auto fail = [](const QString &text) {
        std::fprintf(stderr, "vesk-sim-helper: %s\n", qPrintable(text));
        return 2;
    };
    if (!parser.isSet(socketOpt) || !parser.isSet(logOpt)) return fail(QStringLiteral("--socket and --log are required"));

    // The default path is worked out from the program's directory, which Qt knows only once the
    // QCoreApplication above exists.
    SimHelper helper(parser.isSet(coreOpt) ? parser.value(coreOpt) : vesk::coreLibraryPathFor(QCoreApplication::applicationDirPath()));
    if (parser.isSet(versionOpt)) {
        const QStringList v = parser.value(versionOpt).split(QLatin1Char(':'));
        // Exactly one colon is needed: "2.1:40" gives version "2.1" and build "40", while "2.1" or
        // "2.1:40:3" is rejected.
        if (v.size() != 2) return fail(QStringLiteral("--version wants VER:BUILD"));
        helper.setVersion(v[0], v[1]);
    }
    if (parser.isSet(accessOpt)) {
        const QString v = parser.value(accessOpt);
        const qsizetype colon = v.indexOf(QLatin1Char(':'));
        // Splits at the first colon, so "5:a:b" gives code "5" and name "a:b". Without a colon,
        // left(-1) returns the whole text as the code and the name stays empty.
        helper.setAccessResult(false, v.left(colon), colon < 0 ? QString() : v.mid(colon + 1));
    }
    helper.setTunnelStaysDown(parser.isSet(downOpt));
    for (const QString &entry : parser.values(scriptOpt)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // An entry needs a nonempty name before the first "=". "access=delay:250" has eq = 6 and
        // yields Delay with 250 ms.
        const auto behaviour = eq > 0 ? SimHelper::parseBehaviour(entry.mid(eq + 1)) : std::nullopt;
        if (!behaviour) return fail(QStringLiteral("bad --script entry: ") + entry);
        helper.script(entry.left(eq), behaviour->first, behaviour->second);
    }
    if (!helper.setLogFile(parser.value(logOpt))) return fail(QStringLiteral("cannot open the log file"));
    if (!helper.listen(parser.value(socketOpt))) return fail(QStringLiteral("cannot listen: ") + helper.errorString());
    // Connecting after listen() misses no exit request, because clients are served from the event
    // loop that exec() starts.
    QObject::connect(&helper, &SimHelper::exitRequested, &app, [] { QCoreApplication::exit(0); });
    std::printf("vesk-sim-helper listening on %s\n", qPrintable(parser.value(socketOpt)));
    // Stdout is block buffered when it is a pipe; without the flush a parent process waiting for
    // this line would not see it.
    std::fflush(stdout);
    return app.exec();
}

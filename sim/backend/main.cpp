// vesk-sim-backend: the simulated backend as a process.
//   --port N     listen on 127.0.0.1:N (0 picks a free port)
//   --data DIR   fixture folder (default: the source tree's sim/data)
//   --log FILE   append every request as one JSON line
//   --tls        serve TLS with the test authority's server certificate
// Tests in other processes script it over HTTP (JSON bodies):
//   POST /__sim/fault {"path", "status", "body", "delay", "hang", "garbage", "close", "times", "contentType"}
//   POST /__sim/clear                          faults go
//   POST /__sim/reset                          every script, override and account change goes
//   POST /__sim/config {"kv": {key: text or null}, "update": {...}, "last_modified": {kind: time}}
//   POST /__sim/reason {"path", "reason": text or null, "times"}
//   POST /__sim/fixture {"name", "answer"}
//   POST /__sim/feed {"kind", "lang", "items"} or {"kind", "lang", "data"}
//   POST /__sim/guest {"security_version", "sign"}
//   POST /__sim/user {"token", "record"}
//   POST /__sim/access {"token", "oid", "paytime"}
//   POST /__sim/order/paid {"oid"}
//   GET  /__sim/codes, GET /__sim/user?token=...
// Times may be written relative to the backend's clock: "now", "now-23h", "now+2h".
#include "sim/backend/simbackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Fixture folder."), QStringLiteral("dir"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("JSON-lines request log."), QStringLiteral("file"));
    const QCommandLineOption tls(QStringLiteral("tls"), QStringLiteral("Serve TLS."));
    parser.addOptions({port, data, log, tls});
    parser.process(app);

    vesk::sim::SimBackend backend;
    if (parser.isSet(data)) backend.setDataDir(parser.value(data));
    if (parser.isSet(log)) backend.setLogFile(parser.value(log));
    backend.setTls(parser.isSet(tls));
    bool ok = false;
    const uint p = parser.value(port).toUInt(&ok, 10);
    if (!ok || p > 65535 || !backend.listen(quint16(p))) {
        std::fprintf(stderr, "vesk-sim-backend: cannot listen on port %s\n", qPrintable(parser.value(port)));
        return 1;
    }
    std::printf("%s\n", qPrintable(backend.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}

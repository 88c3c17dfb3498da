#include "sim/backend/simbackend.h"
#include "sim/backend/simroutes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace vesk::sim {

namespace {

const QString kBase = QStringLiteral("/proxy/web-content/");

SimAnswer notFound() { return jsonAnswer(404, {{QStringLiteral("status"), QStringLiteral("fail")}, {QStringLiteral("reason"), QStringLiteral("not found")}}); }

// Images of the feeds: real PNGs from the data folder's "images"; anything
// under "images/slow/" is accepted and never answered.
SimAnswer image(SimBackend &backend, const QString &name) {
    if (name.startsWith(QLatin1String("slow/"))) {
        SimAnswer never;
        never.hang = true;
        return never;
    }
    static const QRegularExpression safeName(QStringLiteral("\\A[a-z0-9_-]{1,64}\\.png\\z"));
    if (!safeName.match(name).hasMatch()) return notFound();
    QFile file(backend.dataDir() + QStringLiteral("/images/") + name);
    if (!file.open(QIODevice::ReadOnly)) return notFound();
    return SimAnswer{200, file.readAll(), "image/png"};
}

// A feed answers its list as a JSON text under "data". Only the raw language
// codes serve: a hyphenated "zh-hans" is not found, so the client asks again
// with "zh_hans".
SimAnswer feed(SimBackend &backend, const QString &lang, const QString &kind) {
    static const QStringList kinds{QStringLiteral("ads"), QStringLiteral("faq"), QStringLiteral("top-sites")};
    if (!kinds.contains(kind) || (lang != QLatin1String("en") && lang != QLatin1String("zh_hans"))) return notFound();
    const QJsonObject fixture = backend.fixtureObject(QStringLiteral("feed-%1-%2").arg(kind, lang));
    const QJsonValue data = fixture.value(QStringLiteral("data"));
    const QString text = data.isString() ? data.toString()
                                         : QString::fromUtf8(QJsonDocument(fixture.value(QStringLiteral("items")).toArray()).toJson(QJsonDocument::Compact));
    return okAnswer({{QStringLiteral("data"), text}});
}

} // namespace

std::optional<SimAnswer> routeWebContent(SimBackend &backend, const SimRequest &request) {
    if (request.method != "GET" || !request.path.startsWith(kBase)) return std::nullopt;
    const QString rest = request.path.mid(kBase.size());
    if (rest.startsWith(QLatin1String("images/"))) return image(backend, rest.mid(7));
    static const QRegularExpression feedPath(QStringLiteral("\\A([A-Za-z_-]+)/api/([a-z-]+)/feed\\z"));
    const QRegularExpressionMatch m = feedPath.match(rest);
    if (!m.hasMatch()) return notFound();
    return feed(backend, m.captured(1), m.captured(2));
}

} // namespace vesk::sim

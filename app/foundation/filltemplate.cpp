/*
 * Fills {{key}} placeholders in one pass over the text. A table is built from the application's
 * identity values and then the caller's parameters, and each match found in the original text is
 * looked up there. Inserted values are not scanned again, so a value that itself contains
 * "{{uid}}" appears literally.
 */
#include "app/foundation/filltemplate.h"

#include "app/foundation/appcontext.h"

#include <QHash>
#include <QRegularExpression>

namespace vesk {

namespace {
QVariant optionalValue(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }
} // namespace

// With no current user, token, name and uid are empty strings rather than null variants, so their
// placeholders vanish, while an absent version leaves {{version}} standing.
QList<QPair<QString, QVariant>> templateValues() {
    auto &ctx = AppContext::instance();
    const auto user = ctx.currentUser();
    return {
        {QStringLiteral("app"), ctx.app()},
        {QStringLiteral("source"), AppContext::source()},
        {QStringLiteral("clipboardSource"), ctx.clipboardSource()},
        {QStringLiteral("channel"), AppContext::channel()},
        {QStringLiteral("platform"), AppContext::platform()},
        {QStringLiteral("device"), ctx.device()},
        {QStringLiteral("osVersion"), ctx.osVersion()},
        {QStringLiteral("lang"), ctx.lang()},
        {QStringLiteral("bundleID"), optionalValue(ctx.bundleID())},
        {QStringLiteral("version"), optionalValue(ctx.version())},
        {QStringLiteral("build"), optionalValue(ctx.build())},
        {QStringLiteral("officialWeb"), optionalValue(ctx.officialWeb())},
        {QStringLiteral("token"), user ? user->token : QString()},
        {QStringLiteral("name"), user ? user->name : QString()},
        {QStringLiteral("uid"), user ? user->uid : QString()},
    };
}

QString fillTemplate(const QString &text, const QVariantMap &params) {
    if (text.isNull()) return text;
    // Plain text returns before the identity values are gathered.
    if (!text.contains(QLatin1String("{{"))) return text;
    QHash<QString, QVariant> table;
    for (const auto &[key, value] : templateValues()) table.insert(key, value);
    // Inserting under an existing key replaces its value, so this loop must come after the
    // identity values.
    for (auto it = params.begin(); it != params.end(); ++it) table.insert(it.key(), it.value());

    // Two or more braces on each side, as few characters as possible between
    // them, none of them a line break.
    static const QRegularExpression placeholder(QStringLiteral("\\{{2,}[^\\n\\r\\x{2028}\\x{2029}]*?\\}{2,}"));
    QString out;
    qsizetype last = 0;
    auto matches = placeholder.globalMatch(text);
    while (matches.hasNext()) {
        const auto m = matches.next();
        const QString whole = m.captured();
        // Exactly two characters go from each end, however many braces matched: "{{name}}" gives
        // "name", but "{{{name}}}" gives "{name}", which normally has no entry and so stays as
        // written. The shortest match, "{{}}", gives an empty key.
        const QString key = whole.mid(2, whole.size() - 4);
        out += QStringView(text).mid(last, m.capturedStart() - last);
        const auto found = table.constFind(key);
        if (found != table.cend() && !found.value().isNull())
            out += found.value().toString();
        else
            out += whole;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace vesk

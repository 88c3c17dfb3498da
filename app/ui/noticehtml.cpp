/*
 * Decides whether a notice text is HTML, and turns HTML into the sanitised, styled form that the
 * view shows. The style sheet is put together from a fixed list of rules and the caller's
 * overrides, then handed to the sanitiser with the text. The plain-text form is taken from that
 * same sanitised result, and tapped links go to the URL opener.
 */
#include "app/ui/noticehtml.h"

#include "app/foundation/configvalues.h"
#include "app/foundation/ecmapattern.h"
#include "app/ui/htmlsanitiser.h"
#include "app/ui/urlopener.h"
#include "app/ui/theme.h"

#include <QColor>
#include <QCoreApplication>
#include <QTextDocumentFragment>
#include <QtQml>

#include <utility>
#include <vector>

namespace vesk {

namespace {

// Matches "</", then any run of quoted strings or other characters, up to ">"; a ">" inside quotes
// does not end the tag. "a</b>" matches, while "<br>" alone and "1 < 2" do not.
const QString kHtmlCheck = QStringLiteral("</(\"[^\"]*\"|'[^']*'|[^'\">])*>");

// A list rather than a map, because order counts: .alert comes before .alert-success and its
// siblings, so their colours win when an element carries both classes.
std::vector<std::pair<QString, QString>> baseStyles() {
    const QString primary = QColor::fromRgba(Theme::kBrand).name();
    return {
        {QStringLiteral("body"), QStringLiteral("line-height: 138%; color: #000000; margin: 0px;")},
        {QStringLiteral("a"), QStringLiteral("color: ") + primary + QLatin1Char(';')},
        {QStringLiteral("ul, ol"), QStringLiteral("padding-left: 15px;")},
        {QStringLiteral("li"), QStringLiteral("margin-bottom: 5px;")},
        {QStringLiteral(".d-none"), QStringLiteral("display: none;")},
        {QStringLiteral(".row>*"), QStringLiteral("padding-bottom: 30px;")},
        {QStringLiteral(".h1, h1"), QStringLiteral("font-size: 1.375em;")},
        {QStringLiteral(".h2, h2"), QStringLiteral("font-size: 1.325em;")},
        {QStringLiteral(".h3, h3"), QStringLiteral("font-size: 1.3em;")},
        {QStringLiteral(".h4, h4"), QStringLiteral("font-size: 1.275em;")},
        {QStringLiteral(".h5, h5"), QStringLiteral("font-size: 1.25em;")},
        {QStringLiteral(".h6, h6"), QStringLiteral("font-size: 1em;")},
        {QStringLiteral(".text-align-center"), QStringLiteral("text-align: center;")},
        {QStringLiteral(".text-align-right"), QStringLiteral("text-align: right;")},
        {QStringLiteral(".text-align-left"), QStringLiteral("text-align: left;")},
        {QStringLiteral(".alert"), QStringLiteral("padding: 16px; margin-bottom: 16px; color: #000000; background-color: #FFF8E1; "
                                                  "border: 1px solid ") + primary + QLatin1Char(';')},
        {QStringLiteral(".alert-success"), QStringLiteral("color: #005300; background-color: #CCE8CC; border: 1px solid #B3DCB3;")},
        {QStringLiteral(".alert-info"), QStringLiteral("color: #055160; background-color: #CFF4FC; border: 1px solid #B6EFFB;")},
        {QStringLiteral(".alert-warning"), QStringLiteral("color: #664D03; background-color: #FFF3CD; border: 1px solid #FFECB5;")},
        {QStringLiteral(".alert-danger"), QStringLiteral("color: #842029; background-color: #F8D7DA; border: 1px solid #F5C2C7;")},
        {QStringLiteral(".text-primary"), QStringLiteral("color: ") + primary + QLatin1Char(';')},
        {QStringLiteral(".text-success"), QStringLiteral("color: #198754;")},
        {QStringLiteral(".text-info"), QStringLiteral("color: #0DCAF0;")},
        {QStringLiteral(".text-warning"), QStringLiteral("color: #FFC107;")},
        {QStringLiteral(".text-danger"), QStringLiteral("color: #DC3545;")},
    };
}

} // namespace

bool isHtml(const ConfigValues &config, const QString &text) {
    if (text.isEmpty()) return false;
    // The default applies only when the key is absent. A key that is present but empty gives an
    // empty pattern, which turns detection off.
    const QString pattern = config.value(QStringLiteral("html_check_regex")).value_or(kHtmlCheck);
    if (pattern.isEmpty()) return false;
    // A search that yields no result counts as plain text.
    return ecmaSearch(pattern, text).value_or(false);
}

// Walks the base list, not the overrides, so the rule order stays fixed and an override for an
// unlisted selector has no effect. Keys must equal the listed selector text exactly: "ul, ol"
// replaces that rule, "ul" alone does nothing. An override drops the whole base declaration, so it
// must repeat the parts it wants to keep.
QString noticeStyleSheet(const QVariantMap &overrides) {
    QString css;
    for (const auto &[selector, style] : baseStyles()) {
        const QString value = overrides.contains(selector) ? overrides.value(selector).toString() : style;
        css += selector + QStringLiteral(" { ") + value + QStringLiteral(" }\n");
    }
    return css;
}

QString renderNoticeHtml(const QString &html, const QVariantMap &overrides) {
    return sanitiseHtml(html, noticeStyleSheet(overrides));
}

QString NoticeHtml::plainText(const QString &html) const {
    // The sanitised form, as it is shown, so nothing the notice may not load is parsed.
    return QTextDocumentFragment::fromHtml(renderNoticeHtml(html)).toPlainText();
}

void NoticeHtml::openLink(const QString &url) const {
    // Links come from backend texts: identity values are filled only into
    // addresses of the configuration, and only http(s) leaves the application.
    OpenUrlOptions options;
    options.origin = UrlOrigin::Config;
    m_urls.startLaunchAndLog(url, options);
}

} // namespace vesk

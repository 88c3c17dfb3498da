#include "app/foundation/ecmapattern.h"

#include <QHash>

namespace vesk {

namespace {

// What ECMAScript's "\s" holds beyond PCRE2's ASCII one.
const QString kExtraSpaces = QStringLiteral("\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}");
// ECMAScript's "." stops at every line terminator, PCRE2's only at "\n".
const QString kAnyButLineEnd = QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");
// Escapes whose letter means the same in both engines (outside a class).
const QString kSharedEscapes = QStringLiteral("bBdDwWfnrtck0123456789");

QString literal(QChar c) { return QStringLiteral("\\x{%1}").arg(c.unicode(), 0, 16); }

// The character at i, or none past the end.
QChar charAt(const QString &p, qsizetype i) { return i < p.size() ? p.at(i) : QChar(); }

bool isHex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

QString EcmaPattern::translate(const QString &p) {
    QString out;
    out.reserve(p.size() + 16);
    bool inClass = false;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= p.size()) return QStringLiteral("\\"); // a trailing backslash does not compile in either
            const QChar e = p.at(++i);
            if (e == QLatin1Char('u') && i + 4 < p.size() && isHex(p.at(i + 1)) && isHex(p.at(i + 2)) && isHex(p.at(i + 3)) &&
                isHex(p.at(i + 4))) {
                out += QStringLiteral("\\x{") + p.mid(i + 1, 4) + QLatin1Char('}');
                i += 4;
            } else if (e == QLatin1Char('s')) {
                out += inClass ? QStringLiteral("\\s") + kExtraSpaces : QStringLiteral("[\\s") + kExtraSpaces + QLatin1Char(']');
            } else if (e == QLatin1Char('S')) {
                // Inside a class PCRE2 cannot subtract; its ASCII "\S" is the nearest.
                out += inClass ? QStringLiteral("\\S") : QStringLiteral("[^\\s") + kExtraSpaces + QLatin1Char(']');
            } else if (e == QLatin1Char('v')) {
                out += literal(QChar(0x0B)); // PCRE2's "\v" is a class of vertical spaces
            } else if (e.isLetterOrNumber() && e.unicode() < 128) {
                // A letter ECMAScript does not know stands for itself; PCRE2
                // would read "\A", "\z", "\Q", "\K" and others as commands.
                if (kSharedEscapes.contains(e) || e == QLatin1Char('x')) out += QLatin1Char('\\') + e;
                else out += literal(e);
            } else {
                out += QLatin1Char('\\') + e;
            }
            continue;
        }
        if (inClass) {
            if (c == QLatin1Char(']')) inClass = false;
            // "[:alpha:]" and the like mean nothing to ECMAScript.
            out += c == QLatin1Char('[') ? QStringLiteral("\\[") : QString(c);
            continue;
        }
        switch (c.unicode()) {
        case '[':
            // "[]" never matches and "[^]" matches anything in ECMAScript;
            // PCRE2 would take the "]" as a member.
            if (charAt(p, i + 1) == QLatin1Char(']')) {
                out += QStringLiteral("(?!)");
                i += 1;
            } else if (charAt(p, i + 1) == QLatin1Char('^') && charAt(p, i + 2) == QLatin1Char(']')) {
                out += QStringLiteral("[\\s\\S]");
                i += 2;
            } else {
                inClass = true;
                out += c;
                if (charAt(p, i + 1) == QLatin1Char('^')) out += p.at(++i);
            }
            break;
        case '.': out += kAnyButLineEnd; break;
        case '$': out += QStringLiteral("\\z"); break; // not before a final line break
        case '(':
            out += c;
            if (charAt(p, i + 1) == QLatin1Char('?')) {
                // Only the groups ECMAScript knows; PCRE2's option settings,
                // recursion and callouts are syntax errors there.
                const QString head = p.mid(i + 1, 3);
                const bool known = head.startsWith(QLatin1String("?:")) || head.startsWith(QLatin1String("?=")) ||
                                   head.startsWith(QLatin1String("?!")) || head.startsWith(QLatin1String("?<=")) ||
                                   head.startsWith(QLatin1String("?<!")) ||
                                   (head.startsWith(QLatin1String("?<")) && head.size() == 3 && (head.at(2).isLetter() || head.at(2) == QLatin1Char('_') || head.at(2) == QLatin1Char('$')));
                if (!known) return QStringLiteral("(");
            }
            break;
        default: out += c; break;
        }
    }
    return out;
}

EcmaPattern::EcmaPattern(const QString &pattern) : m_re(translate(pattern)) {}

std::optional<bool> EcmaPattern::search(const QString &text) const {
    if (!m_re.isValid()) return std::nullopt;
    return m_re.match(text).hasMatch();
}

std::optional<QString> EcmaPattern::removeAll(const QString &text) const {
    if (!m_re.isValid()) return std::nullopt;
    QString out = text;
    out.remove(m_re);
    return out;
}

void usePatternInterpreter() { qputenv("QT_ENABLE_REGEXP_JIT", "0"); }

EcmaPattern ecmaPattern(const QString &pattern) {
    // Few distinct patterns ever arrive; the bound only keeps a hostile
    // configuration from growing the table.
    static QHash<QString, EcmaPattern> compiled;
    const auto it = compiled.constFind(pattern);
    if (it != compiled.cend()) return *it;
    if (compiled.size() >= 64) compiled.clear();
    return *compiled.insert(pattern, EcmaPattern(pattern));
}

std::optional<bool> ecmaSearch(const QString &p, const QString &text) { return ecmaPattern(p).search(text); }

std::optional<QString> ecmaRemoveAll(const QString &p, const QString &text) { return ecmaPattern(p).removeAll(text); }

} // namespace vesk

#pragma once
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace vesk {

// A pattern written for ECMAScript (one of ours, or one arriving in
// the remote configuration), compiled once for PCRE2 with the ECMAScript
// meaning of "$", ".", "\s" and "\uXXXX" kept. PCRE2 backtracks on the heap
// within a match limit, so no input can exhaust the stack.
class EcmaPattern {
public:
    explicit EcmaPattern(const QString &pattern);

    bool isValid() const { return m_re.isValid(); }
    // Whether the pattern matches somewhere in the text; none when it does
    // not compile. A search the engine gives up on (its match limit) finds nothing.
    std::optional<bool> search(const QString &text) const;
    // Every match removed; none when the pattern does not compile.
    std::optional<QString> removeAll(const QString &text) const;

    // The PCRE2 form of an ECMAScript pattern.
    static QString translate(const QString &pattern);

private:
    QRegularExpression m_re;
};

// The compiled form of a pattern, kept for the next call: patterns come from
// a handful of configuration keys, so each is compiled once per value.
EcmaPattern ecmaPattern(const QString &pattern);

// Runs every pattern of the process in PCRE2's interpreter, which backtracks
// on the heap within its limits. Qt's JIT runs on a fixed 512 KiB stack of its
// own and finds no match once a group repeats some ten thousand times (a
// closing tag after 20,000 characters). Call first thing in main, before any
// pattern has matched.
void usePatternInterpreter();

// Whether the pattern matches somewhere in the text; none when it does not compile.
std::optional<bool> ecmaSearch(const QString &pattern, const QString &text);
// Every match removed; none when the pattern does not compile.
std::optional<QString> ecmaRemoveAll(const QString &pattern, const QString &text);

} // namespace vesk

#pragma once
#include <QString>

namespace vesk {

// A text on its way to a log line, an error report or an analytics value,
// with what must never reach them taken out: the query and fragment of every
// address (all but its "cmd", which names the endpoint), and the value of
// every "name=value" whose name is a secret's (token, password, code,
// signature, key and the like).
QString withoutSecrets(const QString &text);

} // namespace vesk

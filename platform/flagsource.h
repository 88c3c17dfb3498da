#pragma once
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

// Pictures of region flags, looked up by two-letter region code.
class FlagSource {
public:
    virtual ~FlagSource() = default;
    // A local file URL of the flag of the code (either case); none for a code
    // that is not two ASCII letters or whose flag the set lacks, so that the
    // caller shows its own stand-in.
    virtual std::optional<QUrl> flagUrl(const QString &alpha2Code) = 0;
};

} // namespace vesk

#pragma once
#include <QString>
#include <QVariantList>

namespace vesk {

// The page frame's repair buttons, which the host state decides.
class FrameActions {
public:
    virtual ~FrameActions() = default;
    // Each {"kind": "recheck"|"serviceReset", "codePoint"}.
    virtual QVariantList pageFrameActions() const = 0;
    virtual void runFrameAction(const QString &kind) = 0;
};

} // namespace vesk

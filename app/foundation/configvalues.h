#pragma once
#include <QString>

#include <optional>

namespace vesk {

// Read access to the backend's remote configuration ("const"."kv") for the
// layers below the one that fetches it.
class ConfigValues {
public:
    virtual ~ConfigValues() = default;
    // None when the key is missing or null.
    virtual std::optional<QString> value(const QString &key) const = 0;
};

} // namespace vesk

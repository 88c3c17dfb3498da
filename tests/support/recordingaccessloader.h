#pragma once
#include "app/account/accessloader.h"

#include <QStringList>

namespace vesk::test {

// The tokens whose orders were asked for; every load ends at once.
class RecordingAccessLoader : public AccessLoader {
public:
    QCoro::Task<> loadAccesses(std::optional<QString> token) override {
        tokens << token.value_or(QString());
        co_return;
    }
    QStringList tokens;
};

} // namespace vesk::test

#pragma once
#include "app/backend/hostrecheck.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <stdexcept>

namespace vesk::test {

// The reload after a host change as the features would run it, reduced to a
// count and the moment it ended; told to, it fails the way an unreadable stored user does,
// or stays running while held.
class RecordingHostReload : public HostReload {
public:
    QCoro::Task<> reloadForNewHost() override {
        ++reloads;
        while (held) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (failing) throw std::runtime_error("stored user unreadable");
        sinceDone.start();
        co_return;
    }

    int reloads = 0;
    QElapsedTimer sinceDone; // from the end of the last reload
    bool failing = false;
    bool held = false;
};

} // namespace vesk::test

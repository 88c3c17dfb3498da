#pragma once
#include "runner/helperinstaller.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

namespace vesk::test {

// An installer that answers from a script: each install takes the next
// scripted outcome (success when the script is empty); a success makes the
// helper present and runs onInstalled.
class FakeHelperInstaller : public QObject, public HelperInstaller {
public:
    bool present = true;
    int installs = 0;
    std::deque<std::optional<XPCError>> outcomes;
    std::function<void()> onInstalled;

    bool helperPresent() const override { return present; }
    void install(Done done) override {
        ++installs;
        std::optional<XPCError> outcome;
        if (!outcomes.empty()) {
            outcome = outcomes.front();
            outcomes.pop_front();
        }
        QTimer::singleShot(0, this, [this, done, outcome] {
            if (!outcome) {
                present = true;
                if (onInstalled) onInstalled();
            }
            done(outcome);
        });
    }
};

} // namespace vesk::test

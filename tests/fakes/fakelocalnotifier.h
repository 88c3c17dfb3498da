/*
 * Stands in for the platform's notifications in tests: calls are appended to public lists, and the
 * answers come from fields that a test sets beforehand. Showing and cancelling do not touch each
 * other's records, so shownIds() still lists an id after it was cancelled.
 */
#pragma once
#include "platform/localnotifier.h"

#include <QList>

namespace vesk {

// Records what it is asked to show and cancel; tap() plays the user.
class FakeLocalNotifier : public LocalNotifier {
public:
    struct Shown {
        int id = 0;
        QString title;
        QString body;
        QString payload;
    };

    QCoro::Task<bool> show(int id, QString title, QString body, QString payload) override {
        // Recorded before the answer, so a test with showResult false still sees the attempt.
        shown << Shown{id, title, body, payload};
        co_return showResult;
    }
    void cancel(int id) override { cancelled << id; }
    void cancelAll() override { ++cancelAllCount; }
    QCoro::Task<std::optional<bool>> allowed() override { co_return allowedResult; }

    void tap(int id, const QString &payload) { emit tapped(id, payload); }

    QList<int> shownIds() const {
        QList<int> ids;
        for (const Shown &s : shown) ids << s.id;
        return ids;
    }

    QList<Shown> shown;
    QList<int> cancelled;
    int cancelAllCount = 0;
    bool showResult = true;
    std::optional<bool> allowedResult = true;
};

} // namespace vesk

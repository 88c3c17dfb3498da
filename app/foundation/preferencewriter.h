#pragma once
#include <QObject>

#include <functional>
#include <memory>

class QThread;

namespace vesk {

// The thread that owns every preference file of the process. Saving a
// preference ends in fdatasync, which can hold the caller for a long time on
// a busy disk, so it never runs on the window's thread. One thread for every
// store keeps the calls in the order they were made, also between two stores
// of one file: a store opened after another one wrote reads what it wrote.
// It lives while a store holds it and, as it goes, finishes what was asked.
// A thread with an event loop, not the file worker's pool: QSettings posts
// itself update events, which must reach it on the thread it lives on.
class PreferenceWriter {
public:
    // The process's writer, started when no store holds one.
    static std::shared_ptr<PreferenceWriter> shared();
    ~PreferenceWriter();

    PreferenceWriter(const PreferenceWriter &) = delete;
    PreferenceWriter &operator=(const PreferenceWriter &) = delete;

    // Queues the job behind everything queued before it.
    void post(std::function<void()> job);
    // Runs the job behind everything queued before it and waits for it.
    void run(const std::function<void()> &job);

private:
    PreferenceWriter();

    std::unique_ptr<QThread> m_thread;
    // Lives on the thread: the jobs are its queued calls.
    std::unique_ptr<QObject> m_context;
};

} // namespace vesk

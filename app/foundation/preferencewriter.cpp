/*
 * Runs jobs one after another on a single thread by queueing them as calls to an object that lives
 * there. shared() keeps only a weak reference, so the stores' own references decide how long the
 * thread runs.
 */
#include "app/foundation/preferencewriter.h"

#include <QMetaObject>
#include <QThread>

#include <future>
#include <mutex>

namespace vesk {

std::shared_ptr<PreferenceWriter> PreferenceWriter::shared() {
    static std::mutex mutex;
    static std::weak_ptr<PreferenceWriter> current;
    const std::lock_guard lock(mutex);
    std::shared_ptr<PreferenceWriter> writer = current.lock();
    if (!writer) {
        writer.reset(new PreferenceWriter());
        current = writer;
    }
    return writer;
}

PreferenceWriter::PreferenceWriter() : m_thread(std::make_unique<QThread>()), m_context(std::make_unique<QObject>()) {
    m_thread->setObjectName(QStringLiteral("preferences"));
    // The move decides where queued calls run, so it comes before any job can be posted.
    m_context->moveToThread(m_thread.get());
    m_thread->start();
}

PreferenceWriter::~PreferenceWriter() {
    // Queued behind the last job, so every write asked for is on disk when
    // the thread ends.
    QThread *thread = m_thread.get();
    QMetaObject::invokeMethod(m_context.get(), [thread] { thread->quit(); }, Qt::QueuedConnection);
    m_thread->wait();
    // The thread has ended: the context can go from here.
    m_context.reset();
}

void PreferenceWriter::post(std::function<void()> job) {
    QMetaObject::invokeMethod(m_context.get(), std::move(job), Qt::QueuedConnection);
}

// The job and promise are captured by reference, which holds because this call waits. Calling it
// from the writer's own thread would block forever.
void PreferenceWriter::run(const std::function<void()> &job) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    post([&job, &done] {
        try {
            job();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    // Rethrows here whatever the job threw.
    finished.get();
}

} // namespace vesk

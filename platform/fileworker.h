#pragma once
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

namespace vesk {

// The one thread that reads and writes the process's own files where a call
// may end in fdatasync, which can take seconds on a busy disk: never the
// window's thread. One thread for every such file keeps the calls in the
// order they were made, so a read always sees the writes asked for before
// it. The pool waits for queued jobs when the process ends.
QThreadPool &fileWorker();

// Runs the job on the file worker, behind every job queued before it; what
// it returns comes back through the future. The job holds copies of what it
// needs: its caller may be gone by the time the worker reaches it.
template <typename Job>
QFuture<std::invoke_result_t<Job &>> onFileWorker(Job job) {
    using Result = std::invoke_result_t<Job &>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    fileWorker().start([promise, job = std::move(job)]() mutable {
        promise->addResult(job());
        promise->finish();
    });
    return future;
}

} // namespace vesk

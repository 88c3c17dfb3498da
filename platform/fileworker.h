#pragma once
#include <QThreadPool>

namespace vesk {

// The one thread that reads and writes the process's own files where a call
// may end in fdatasync, which can take seconds on a busy disk: never the
// window's thread. One thread for every such file keeps the calls in the
// order they were made, so a read always sees the writes asked for before
// it. The pool waits for queued jobs when the process ends.
QThreadPool &fileWorker();

} // namespace vesk

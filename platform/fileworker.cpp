/*
 * Builds the single-thread pool on first use and shares it afterwards.
 */
#include "platform/fileworker.h"

namespace vesk {

QThreadPool &fileWorker() {
    struct SerialPool : QThreadPool {
        SerialPool() { setMaxThreadCount(1); }
    };
    static SerialPool pool;
    return pool;
}

} // namespace vesk

/*
 * Exposes the internal worker count to hosts as WorkerThreads.
 */
#include "host/threads.h"

#include "host/worker_threads.h"

namespace host {

unsigned WorkerThreads() { return detail::WorkerCount(); }

}  // namespace host

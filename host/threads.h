// How many threads the framework spreads a large job over, for a host that
// sizes its own threads (loading, rendering) alike: RWHOST_THREADS when it
// holds a positive integer, otherwise the cores the process may run on (its
// CPU affinity, so `taskset -c 0,1` gives 2). At least 1.
#ifndef HOST_THREADS_H_
#define HOST_THREADS_H_

#include "host/export.h"

namespace host {

HOST_EXPORT unsigned WorkerThreads();

}  // namespace host

#endif  // HOST_THREADS_H_

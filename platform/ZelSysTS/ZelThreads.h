#pragma once
// How many threads the caller's work may run on.

// True when the current task arena or the global parallelism limit allows one thread only:
// counters shared between tasks then need no atomic updates.
bool ZelRunsOnOneThread();

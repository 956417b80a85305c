#include "ZelThreads.h"
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

bool ZelRunsOnOneThread() {
  return tbb::this_task_arena::max_concurrency() == 1 ||
         tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) == 1;
}

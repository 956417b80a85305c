#pragma once
// Diagnostic lines of an extension's run, written from the run's helper functions too:
// they name "RunOperator" and the source file ZEL_RUN_STEM (the including file unless it
// names another before the include).
#include "ZelDiagnostics.h"

#ifndef ZEL_RUN_STEM
#define ZEL_RUN_STEM ZEL_FILE_STEM
#endif

#define ZEL_RUN_NULL(expr) ZelDiag::NullPtr("RunOperator", ZEL_RUN_STEM, __LINE__, #expr)
#define ZEL_RUN_NOT_SATISFIED(cond) ZelDiag::NotSatisfied("RunOperator", ZEL_RUN_STEM, __LINE__, #cond)
#define ZEL_RUN_FAILED(hr) ZelDiag::Failed("RunOperator", ZEL_RUN_STEM, __LINE__, (hr))
#define ZEL_RUN_ERROR(msg) ZelDiag::Error("RunOperator", ZEL_RUN_STEM, __LINE__, (msg))

// One step of a run: a step returns 0 or the run's failure code, already reported.
#define ZEL_RUN_STEP(step)                                   \
  do {                                                       \
    if (const int zelRunFailed = (step)) return zelRunFailed; \
  } while (0)

// Check and return: on a failed check, the run's line, then `return code`.
#define ZEL_RUN_RETURN_IF_FAILED(hr, code)                                \
  do {                                                                    \
    const HRESULT zelRunHr = (hr);                                        \
    if (zelRunHr < 0) {                                                   \
      ZelDiag::Failed("RunOperator", ZEL_RUN_STEM, __LINE__, zelRunHr);   \
      return code;                                                        \
    }                                                                     \
  } while (0)
#define ZEL_RUN_RETURN_IF_NULL(ptr, code)                                 \
  do {                                                                    \
    if (!(ptr)) {                                                         \
      ZelDiag::NullPtr("RunOperator", ZEL_RUN_STEM, __LINE__, #ptr);      \
      return code;                                                        \
    }                                                                     \
  } while (0)
#define ZEL_RUN_RETURN_UNLESS(cond, code)                                 \
  do {                                                                    \
    if (!(cond)) {                                                        \
      ZelDiag::NotSatisfied("RunOperator", ZEL_RUN_STEM, __LINE__, #cond); \
      return code;                                                        \
    }                                                                     \
  } while (0)

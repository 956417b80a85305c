// Tape interpreters for sse2.
#include <cstdint>
#include "SFTapeTypes.h"
#define ZEL_EXEC_NAME "sse2"
#define ZEL_EXEC_GETTER GetExecTableGeneric

#if defined(ZEL_SF_EXEC_SSE2)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif
#include <immintrin.h>

#include <sleef.h>

#define ZEL_VF __m128
#define ZEL_VD __m128d
#define ZEL_WF 4
#define ZEL_WD 2
#define ZEL_LDF _mm_loadu_ps
#define ZEL_STF _mm_storeu_ps
#define ZEL_LDD _mm_loadu_pd
#define ZEL_STD _mm_storeu_pd
#define ZEL_SLF(fn, ulp) Sleef_##fn##f4_##ulp##sse2
#define ZEL_SLD(fn) Sleef_##fn##d2_u10sse2
#define ZEL_SQRTF _mm_sqrt_ps
#define ZEL_SQRTD _mm_sqrt_pd
#define ZEL_STREAMF _mm_stream_ps
#define ZEL_STREAMD _mm_stream_pd
#include "SFTapeExecTable.inc"
#endif

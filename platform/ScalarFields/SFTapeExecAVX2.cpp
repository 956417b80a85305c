// Tape interpreters for avx2.
#include <cstdint>
#include "SFTapeTypes.h"
#define ZEL_EXEC_NAME "avx2"
#define ZEL_EXEC_GETTER GetExecTableAVX2

#if defined(ZEL_SF_EXEC_AVX)
#pragma GCC push_options
// GCC 12 warns inside its own intrinsics (the _undefined_ forms).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC target("avx2,fma")
#pragma GCC optimize("O3")
#include <immintrin.h>
// sleef.h declares the AVX2 functions only when the compiler targets AVX2.
#if !defined(__AVX2__)
#define __AVX__ 1
#define __AVX2__ 1
#define ZEL_SF_DEFINED_TARGET_MACROS
#endif
#include <sleef.h>
#ifdef ZEL_SF_DEFINED_TARGET_MACROS
#undef __AVX__
#undef __AVX2__
#undef ZEL_SF_DEFINED_TARGET_MACROS
#endif

#define ZEL_VF __m256
#define ZEL_VD __m256d
#define ZEL_WF 8
#define ZEL_WD 4
#define ZEL_LDF _mm256_loadu_ps
#define ZEL_STF _mm256_storeu_ps
#define ZEL_LDD _mm256_loadu_pd
#define ZEL_STD _mm256_storeu_pd
#define ZEL_SLF(fn, ulp) Sleef_##fn##f8_##ulp##avx2
#define ZEL_SLD(fn) Sleef_##fn##d4_u10avx2
#define ZEL_SQRTF _mm256_sqrt_ps
#define ZEL_SQRTD _mm256_sqrt_pd
#define ZEL_STREAMF _mm256_stream_ps
#define ZEL_STREAMD _mm256_stream_pd
#define ZEL_POLY_SINCOS 1
#include "SFTapeExecTable.inc"
#pragma GCC pop_options
#pragma GCC diagnostic pop
#endif

// Tape interpreters for avx512.
#include <cstdint>
#include "SFTapeTypes.h"
#define ZEL_EXEC_NAME "avx512"
#define ZEL_EXEC_GETTER GetExecTableAVX512

#if defined(ZEL_SF_EXEC_AVX)
#pragma GCC push_options
// GCC 12 warns inside its own intrinsics (the _undefined_ forms).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC target("avx512f,avx512dq,avx2,fma")
#pragma GCC optimize("O3")
#include <immintrin.h>
// sleef.h declares the AVX-512 functions only when the compiler targets AVX-512.
#if !defined(__AVX512F__)
#define __AVX__ 1
#define __AVX2__ 1
#define __AVX512F__ 1
#define ZEL_SF_DEFINED_TARGET_MACROS
#endif
#include <sleef.h>
#ifdef ZEL_SF_DEFINED_TARGET_MACROS
#undef __AVX__
#undef __AVX2__
#undef __AVX512F__
#undef ZEL_SF_DEFINED_TARGET_MACROS
#endif

#define ZEL_VF __m512
#define ZEL_VD __m512d
#define ZEL_WF 16
#define ZEL_WD 8
#define ZEL_LDF _mm512_loadu_ps
#define ZEL_STF _mm512_storeu_ps
#define ZEL_LDD _mm512_loadu_pd
#define ZEL_STD _mm512_storeu_pd
#define ZEL_SLF(fn, ulp) Sleef_##fn##f16_##ulp##avx512f
#define ZEL_SLD(fn) Sleef_##fn##d8_u10avx512f
#define ZEL_SQRTF _mm512_sqrt_ps
#define ZEL_SQRTD _mm512_sqrt_pd
#define ZEL_STREAMF _mm512_stream_ps
#define ZEL_STREAMD _mm512_stream_pd
#define ZEL_POLY_SINCOS 1
#include "SFTapeExecTable.inc"
#pragma GCC pop_options
#pragma GCC diagnostic pop
#endif

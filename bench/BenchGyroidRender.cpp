// Renders a gyroid on a 256^3 grid with the scalar-field evaluator and with a
// hand-written vectorised loop of the same formula at the evaluator's vector width
// (AVX-512 with SLEEF, AVX2 with polynomials), on one thread and on all threads, and
// prints evaluations per second and their ratio.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "SFExpressionTokens.h"

namespace {

constexpr int kN = 256;
// 20 / 256 = 0.078125 is exact in float, so the conversion for the hand loop changes nothing. The
// last sample lies at 19.921875, one step short of the far side.
constexpr double kStep = 20.0 / kN;  // a 20 mm cube
// Held as float, and the text for the evaluator is formatted from this same value, so both sides
// compute with one rounded constant.
const float kP = static_cast<float>(2 * std::numbers::pi / 5.0);  // pattern length 5 mm

// sin(px) cos(py) + sin(py) cos(pz) + sin(pz) cos(px), in the engine's text.
std::string GyroidText() {
  std::string p;
  SF::SFFormatNumber(static_cast<double>(kP), p);
  const std::string f = "f" + p + " ";
  // Operators come before their operands: + + A B C is (A + B) + C, and each product is a sine
  // times a cosine of a scaled coordinate.
  return "+ + * s * " + f + "X c * " + f + "Y * s * " + f + "Y c * " + f + "Z * s * " + f + "Z c * " + f + "X ";
}

using RowFn = void (*)(float* oRow, int iNx, float iX0, float iStep, float iY, float iZ, float iP);

// The plain formula, used for a whole row when no vector loop fits and for the points left over by
// the vector loops. With nx at 0 it writes nothing.
void RowScalar(float* o, int nx, float x0, float h, float y, float z, float p) {
  for (int i = 0; i < nx; ++i) {
    const float x = x0 + static_cast<float>(i) * h;
    o[i] = std::sin(p * x) * std::cos(p * y) + std::sin(p * y) * std::cos(p * z) + std::sin(p * z) * std::cos(p * x);
  }
}

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC target("avx512f,avx512dq,avx2,fma")
#include <immintrin.h>
// sleef.h declares the vector functions only when the compiler targets their set.
#if !defined(__AVX512F__)
#define __AVX__ 1
#define __AVX2__ 1
#define __AVX512F__ 1
#define ZEL_BENCH_DEFINED_TARGET_MACROS
#endif
#include <sleef.h>
#ifdef ZEL_BENCH_DEFINED_TARGET_MACROS
#undef __AVX__
#undef __AVX2__
#undef __AVX512F__
#endif
namespace {
// Sixteen points per step, the remainder by RowScalar. It must run only on a processor with these
// instructions, which BestRow checks.
void RowAVX512(float* o, int nx, float x0, float h, float y, float z, float p) {
  const __m512 vp = _mm512_set1_ps(p), vh = _mm512_set1_ps(h);
  const __m512 iota = _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512 vy = _mm512_set1_ps(y), vz = _mm512_set1_ps(z);
  int i = 0;
  for (; i + 16 <= nx; i += 16) {
    // x comes from the index, not from adding h repeatedly, so rounding errors do not pile up
    // along the row. At i = 16 the lanes hold points 16 to 31.
    const __m512 x = _mm512_fmadd_ps(_mm512_add_ps(_mm512_set1_ps(static_cast<float>(i)), iota), vh, _mm512_set1_ps(x0));
    // One call gives both functions of an angle: member x is the sine and y the cosine.
    const Sleef___m512_2 a = Sleef_sincosf16_u35avx512f(_mm512_mul_ps(vp, x));
    const Sleef___m512_2 b = Sleef_sincosf16_u35avx512f(_mm512_mul_ps(vp, vy));
    const Sleef___m512_2 c = Sleef_sincosf16_u35avx512f(_mm512_mul_ps(vp, vz));
    __m512 f = _mm512_mul_ps(a.x, b.y);
    f = _mm512_fmadd_ps(b.x, c.y, f);
    f = _mm512_fmadd_ps(c.x, a.y, f);
    _mm512_storeu_ps(o + i, f);
  }
  // The 0 to 15 points left, with the start moved along: for nx = 20 four points from x0 + 16 h. A
  // row of 256 leaves none.
  RowScalar(o + i, nx - i, x0 + static_cast<float>(i) * h, h, y, z, p);
}
}  // namespace
#pragma GCC pop_options
#pragma GCC diagnostic pop
// Tells BestRow that the function exists in this build, so it names it only then.
#define ZEL_BENCH_HAVE_AVX512 1
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace {
// Sine and cosine of 8 lanes: reduction by pi/2 in three fused steps, polynomials on
// [-pi/4, pi/4], quadrant by the integer multiple.
inline void SinCos8(__m256 x, __m256& oSin, __m256& oCos) {
  // The nearest multiple of pi/2. For x = 2, 2 * 0.6366 = 1.27 rounds to 1, which leaves r = 2 -
  // 1.5708 = 0.4292.
  const __m256 q = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(0.636619772f)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256i j = _mm256_cvtps_epi32(q);
  // pi/2 is subtracted in parts because one float cannot hold it closely enough: the first is
  // about 4.37e-8 too large, hence the negative second. The fused steps do not round the product
  // before subtracting.
  __m256 r = _mm256_fnmadd_ps(q, _mm256_set1_ps(1.57079637f), x);
  r = _mm256_fnmadd_ps(q, _mm256_set1_ps(-4.37113883e-8f), r);
  r = _mm256_fnmadd_ps(q, _mm256_set1_ps(-1.71512451e-15f), r);
  const __m256 r2 = _mm256_mul_ps(r, r);
  // Sine as r + r^3 * P(r^2), which keeps it odd and accurate near zero.
  __m256 ps = _mm256_fmadd_ps(r2, _mm256_set1_ps(-1.95152959e-4f), _mm256_set1_ps(8.33216087e-3f));
  ps = _mm256_fmadd_ps(r2, ps, _mm256_set1_ps(-1.66666546e-1f));
  ps = _mm256_fmadd_ps(_mm256_mul_ps(r, r2), ps, r);
  // Cosine as 1 - r^2 / 2 + r^4 * Q(r^2), an even function of r.
  __m256 pc = _mm256_fmadd_ps(r2, _mm256_set1_ps(2.44331571e-5f), _mm256_set1_ps(-1.38873163e-3f));
  pc = _mm256_fmadd_ps(r2, pc, _mm256_set1_ps(4.16666457e-2f));
  pc = _mm256_fmadd_ps(_mm256_mul_ps(r2, r2), pc, _mm256_fnmadd_ps(_mm256_set1_ps(0.5f), r2, _mm256_set1_ps(1.0f)));
  // An odd multiple swaps the two: sin(r + pi/2) = cos r and cos(r + pi/2) = -sin r.
  const __m256 swap = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(j, _mm256_set1_epi32(1)), _mm256_set1_epi32(1)));
  const __m256 s = _mm256_blendv_ps(ps, pc, swap), c = _mm256_blendv_ps(pc, ps, swap);
  // Bit 1 of j, moved up by 30, lands on the float's sign bit, so the sine is negated for j = 2
  // and 3 modulo 4. Two's complement makes this hold for negative j too.
  const __m256 sinSign = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_and_si256(j, _mm256_set1_epi32(2)), 30));
  // Adding 1 first negates the cosine for j = 1 and 2 instead. For x = 2, with j = 1, the sine is
  // cos(0.4292) = 0.909 and the cosine -sin(0.4292) = -0.416.
  const __m256 cosSign =
      _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_and_si256(_mm256_add_epi32(j, _mm256_set1_epi32(1)), _mm256_set1_epi32(2)), 30));
  oSin = _mm256_xor_ps(s, sinSign);
  oCos = _mm256_xor_ps(c, cosSign);
}

// The same row in steps of eight points, with SinCos8 for the sines and cosines.
void RowAVX2(float* o, int nx, float x0, float h, float y, float z, float p) {
  const __m256 vp = _mm256_set1_ps(p), vh = _mm256_set1_ps(h);
  const __m256 iota = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 vy = _mm256_set1_ps(y), vz = _mm256_set1_ps(z);
  int i = 0;
  // The three sines and cosines per point, as a field of three coordinates needs.
  for (; i + 8 <= nx; i += 8) {
    const __m256 x = _mm256_fmadd_ps(_mm256_add_ps(_mm256_set1_ps(static_cast<float>(i)), iota), vh, _mm256_set1_ps(x0));
    // Not hoisted out of the loop: the evaluator knows nothing of rows.
    __m256 ky = vy, kz = vz;
    // Emits no instruction, but declares both registers read and changed, so the compiler cannot
    // treat their sines and cosines as constant over the row.
    __asm__ volatile("" : "+x"(ky), "+x"(kz));
    __m256 sx, cx, sy, cy, sz, cz;
    SinCos8(_mm256_mul_ps(vp, x), sx, cx);
    SinCos8(_mm256_mul_ps(vp, ky), sy, cy);
    SinCos8(_mm256_mul_ps(vp, kz), sz, cz);
    __m256 f = _mm256_mul_ps(sx, cy);
    f = _mm256_fmadd_ps(sy, cz, f);
    f = _mm256_fmadd_ps(sz, cx, f);
    _mm256_storeu_ps(o + i, f);
  }
  RowScalar(o + i, nx - i, x0 + static_cast<float>(i) * h, h, y, z, p);
}
}  // namespace
#pragma GCC pop_options
#define ZEL_BENCH_HAVE_AVX2 1
#endif

namespace {

// The hand loop of the instruction set the evaluator uses, so that both run at one width.
RowFn BestRow(const char** oName) {
  // The name must match the evaluator's exactly. With another name, or without the matching loop
  // in the build, the scalar loop runs and the two widths may differ.
  const std::string set = SF::SFEvaluator::GetInstructionSetName();
#ifdef ZEL_BENCH_HAVE_AVX512
  // The processor is asked as well, for the sets the loop was compiled with, because an
  // unsupported instruction would end the program.
  if (set == "avx512" && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) {
    *oName = "avx512 + SLEEF sincos";
    return &RowAVX512;
  }
#endif
#ifdef ZEL_BENCH_HAVE_AVX2
  if (set == "avx2" && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    *oName = "avx2 + polynomial sincos";
    return &RowAVX2;
  }
#endif
  *oName = "scalar";
  return &RowScalar;
}

void HandRender(std::vector<float>& out, bool iAllThreads) {
  const char* name = nullptr;
  const RowFn row = BestRow(&name);
  const auto body = [&](const tbb::blocked_range<int>& r) {
    for (int jk = r.begin(); jk != r.end(); ++jk) {
      // One index runs over all rows, which splits the grid evenly among threads: jk = 300 is j =
      // 44, k = 1.
      const int j = jk % kN, k = jk / kN;
      // Row jk fills its own 256 values, so threads never write the same element. main compares
      // the two outputs index by index and so relies on this x-fastest layout.
      row(out.data() + static_cast<size_t>(jk) * kN, kN, 0.0f, static_cast<float>(kStep), static_cast<float>(j * kStep),
          static_cast<float>(k * kStep), kP);
    }
  };
  if (iAllThreads) tbb::parallel_for(tbb::blocked_range<int>(0, kN * kN), body);
  else body(tbb::blocked_range<int>(0, kN * kN));
}

std::shared_ptr<const SF::SFEvaluator> Evaluator() {
  // Compiled once, on the first call. main makes that call before the benchmarks start, so
  // compilation is in no measurement.
  static std::shared_ptr<const SF::SFEvaluator> evaluator =
      SF::SFEvaluator::Compile(SF::SFDagFromExpression::BuildFromExpression(GyroidText(), nullptr));
  return evaluator;
}

void TapeRender(std::vector<float>& out, bool iAllThreads) {
  // Uses the evaluator without a null test, since main has already returned if compilation failed.
  // The last argument is 1 for one thread and 0 for all.
  Evaluator()->RenderGrid(ZelMathPoint(0, 0, 0), kStep, kN, kN, kN, out.data(), iAllThreads ? 0 : 1);
}

void Run(benchmark::State& state, void (*render)(std::vector<float>&, bool), bool iAllThreads) {
  // Allocated once, outside the loop, so allocating 2^24 floats is not timed.
  std::vector<float> out(static_cast<size_t>(kN) * kN * kN);
  for (auto _ : state) {
    render(out, iAllThreads);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Points per render times renders; kIsRate divides this by the elapsed time.
  state.counters["evals/s"] =
      benchmark::Counter(static_cast<double>(out.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GyroidEvaluator1Thread(benchmark::State& s) { Run(s, TapeRender, false); }
void BM_GyroidHandLoop1Thread(benchmark::State& s) { Run(s, HandRender, false); }
void BM_GyroidEvaluatorAllThreads(benchmark::State& s) { Run(s, TapeRender, true); }
void BM_GyroidHandLoopAllThreads(benchmark::State& s) { Run(s, HandRender, true); }
// Wall time, because the processor time of the main thread would miss the work of the others.
BENCHMARK(BM_GyroidEvaluator1Thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GyroidHandLoop1Thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GyroidEvaluatorAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GyroidHandLoopAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// Best of five renders, in evaluations per second.
double Rate(void (*render)(std::vector<float>&, bool), bool iAllThreads, std::vector<float>& out) {
  // Larger than any real duration, so the first render replaces it. The shortest of the runs is
  // the least disturbed by other load.
  double best = 1e30;
  for (int r = 0; r < 5; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    render(out, iAllThreads);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return static_cast<double>(out.size()) / best;
}

}  // namespace

int main(int argc, char** argv) {
  if (!Evaluator()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::vector<float> tape(static_cast<size_t>(kN) * kN * kN), hand(tape.size());
  TapeRender(tape, true);
  HandRender(hand, true);
  double maxDiff = 0.0;
  // Checks that both sides compute the same field before their speeds are compared: the largest
  // absolute difference over all points.
  for (size_t i = 0; i < tape.size(); ++i) maxDiff = std::max(maxDiff, static_cast<double>(std::fabs(tape[i] - hand[i])));
  const char* handName = nullptr;
  BestRow(&handName);
  std::printf("\nGyroid on a %d^3 grid: evaluator (%s, %zu instructions) vs hand-written loop (%s); max difference %.2g\n",
              kN, SF::SFEvaluator::GetInstructionSetName().c_str(), Evaluator()->GetInstructionCount(), handName, maxDiff);
  for (bool all : {false, true}) {
    // The buffers have been written already, so first-touch page costs stay out of the rates. The
    // ratio is hand over evaluator: 800 against 400 M evals/s prints 2.00, the hand loop being
    // twice as fast.
    const double t = Rate(TapeRender, all, tape), h = Rate(HandRender, all, hand);
    std::printf("  %-12s evaluator %8.1f M evals/s   hand loop %8.1f M evals/s   ratio hand/evaluator %.2f\n",
                all ? "all threads" : "one thread", t / 1e6, h / 1e6, h / t);
  }
  return 0;
}

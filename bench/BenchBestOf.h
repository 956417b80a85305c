#pragma once
// Best-of-N timing of the benches that put stages side by side: each timed run keeps the
// shortest time under its name, read back when the ratios are printed.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <string>

namespace bench_best {

inline std::map<std::string, double>& Table() {
  static std::map<std::string, double> best;
  return best;
}

inline void Keep(const std::string& iName, double iSeconds) {
  auto [it, added] = Table().emplace(iName, iSeconds);
  if (!added) it->second = std::min(it->second, iSeconds);
}

// The shortest time kept under iName; NaN when it never ran.
inline double Of(const std::string& iName) {
  auto it = Table().find(iName);
  return it == Table().end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
}

// Runs iRun once per iteration of state as its manual time, kept under iName.
template <class F>
void Timed(benchmark::State& state, const char* iName, F&& iRun) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    iRun();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    Keep(iName, seconds);
  }
}

}  // namespace bench_best

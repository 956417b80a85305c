// The adaptive LatticeNB operator on a cubic lattice of 100^3 nodes (2,970,000 beams) in
// a 10 mm cube, the radius varying linearly along the diagonal (1, 1, 1) and held to the
// limits of the cube: the operator run (radius texts, one evaluation at every node,
// node and beam radii, the result) beside a hand-written loop doing the same
// interpolation and clamp and writing the same node and beam records. Best of five. The
// radius stage alone is the operator's own step timer "radii" (from the lattice's points
// to the last beam radius), heard through the timer's listener.
#include <benchmark/benchmark.h>
#include "BenchBestOf.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DebugChrono.h"
#include "LatticeNBModel.h"
#include "ZelBody.h"
#include "ZelCreateAdaptiveLatticeNBTopExt.h"
#include "ZelCreateAdaptiveLatticeNBTopOper.h"
#include "ZelGeoFactory.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

namespace {

constexpr double kSide = 10.0;
constexpr int kNodes = 100;
// Pairs (t, radius) along the diagonal, t = (p - 0) . (1, 1, 1) from 0 to 30.
constexpr double kPairs[4] = {0.0, 0.05, 30.0, 0.5};

std::shared_ptr<LatticeNBModel> CubicLattice() {
  auto lattice = std::make_shared<LatticeNBModel>();
  const int n = kNodes;
  auto id = [&](int i, int j, int k) { return static_cast<uint32_t>((k * n + j) * n + i); };
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) lattice->AddNode(kSide * i / (n - 1), kSide * j / (n - 1), kSide * k / (n - 1), 0.1);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        if (i + 1 < n) lattice->AddBeam(id(i, j, k), id(i + 1, j, k), 0.1, 0.1);
        if (j + 1 < n) lattice->AddBeam(id(i, j, k), id(i, j + 1, k), 0.1, 0.1);
        if (k + 1 < n) lattice->AddBeam(id(i, j, k), id(i, j, k + 1), 0.1, 0.1);
      }
  return lattice;
}

struct Scene {
  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  std::shared_ptr<LatticeNBModel> lattice = CubicLattice();
  double rMin = 0.0, rMax = 0.0;
  Scene() { body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, kSide, 0, kSide, 0, kSide)); }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

using bench_best::Timed;

void Operator(benchmark::State& state) {
  Scene& s = TheScene();
  ZelListPtrZelVolume volumes;
  s.body->GetVolumes(volumes);
  const lattice::helpers::DebugChrono::Listen listen(
      [](const std::string& iLabel, const std::string& iStep, double iSeconds) {
        if (iLabel == "ZelCreateAdaptiveLatticeNBTopExt::RunOperator" && iStep == "radii")
          bench_best::Keep("radii", iSeconds);
      });
  Timed(state, "operator", [&] {
    ZelTopData topData;
    std::unique_ptr<ZelCreateAdaptiveLatticeNBTopOper> op(
        ZelCreateCreateAdaptiveLatticeNBTopOper(&s.factory, &topData, s.body));
    op->SetVolume(volumes[1]);
    op->SetLatticeNBModel(s.lattice);
    op->SetRadiusMode(ZelAdaptiveVariableParameterModeVariable);
    op->SetRadiusReferencePoint(ZelMathPoint(0, 0, 0));
    op->SetRadiusReferenceDirection(ZelMathVector(1, 1, 1));
    op->SetRadiusInterpolationMode(SF::InterpolationLinear);
    ZelRawColldouble values;
    for (double v : kPairs) values.Append(v);
    op->SetRadiusByParametricValues(values);
    if (op->Run() != 0) {
      state.SkipWithError("the operator failed");
      return;
    }
    const auto* ext = static_cast<const ZelCreateAdaptiveLatticeNBTopExt*>(op->GetImplicitExtension());
    s.rMin = ext->GetLastRadiusMin();
    s.rMax = ext->GetLastRadiusMax();
    s.factory.Remove(op->GetResult(), 1);
  });
}

// The same radii by hand: t along the direction, linear between the pairs (constant
// beyond them), held to [rMin, rMax], each beam end from its node.
void HandLoop(benchmark::State& state) {
  Scene& s = TheScene();
  if (!(s.rMax > 0.0)) {
    state.SkipWithError("the operator did not run");
    return;
  }
  LatticeNBModel& lattice = *s.lattice;
  const double t0 = kPairs[0], r0 = kPairs[1], t1 = kPairs[2], r1 = kPairs[3];
  Timed(state, "hand", [&] {
    for (auto [it, end] = lattice.GetNodes(); it != end; ++it) {
      auto& node = lattice.GetNodeFromId(static_cast<uint32_t>(*it));
      const double t = node.x + node.y + node.z;
      const double r = t <= t0 ? r0 : t >= t1 ? r1 : r0 + (r1 - r0) * (t - t0) / (t1 - t0);
      node.radius = std::max(s.rMin, std::min(s.rMax, r));
    }
    for (auto [it, end] = lattice.GetBeams(); it != end; ++it) {
      auto& beam = lattice.GetBeam(*it);
      beam.firstRadius = lattice.GetNodeFromId(beam.first).radius;
      beam.secondRadius = lattice.GetNodeFromId(beam.second).radius;
    }
    benchmark::ClobberMemory();
  });
}

BENCHMARK(Operator)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(HandLoop)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto best = [](const char* iName) { return bench_best::Of(iName); };
  std::printf("adaptive lattice, best of five: operator %.3f s, its radius stage %.3f s, hand loop %.3f s\n",
              best("operator"), best("radii"), best("hand"));
  std::printf("ratios: radius stage / hand loop %.2f (target 2), whole operator / hand loop %.2f\n",
              best("radii") / best("hand"), best("operator") / best("hand"));
  return 0;
}

// The conformal lattice of a generalized cylinder: the 10 mm cube between its bottom and
// top faces, the cubic pattern at bar 0.1 (100 cells a side: 1,030,301 nodes, 3,060,300
// beams). Generation beside a hand-written triple loop that places and welds the same
// cells with the same integer keys into the same lattice type; cleaning beside CGAL's
// Side_of_triangle_mesh classifying the same nodes against the same box. Each is timed
// best of five; the ratios close the output.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>

#include <benchmark/benchmark.h>
#include "BenchBestOf.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/GCTestBodies.h"
#include "ConformalLatticeCleaning.h"
#include "GeneralizedCylinder.h"
#include "LatticeNBModel.h"
#include "LatticeUnitCube.h"

namespace {

using namespace lattice::qx;

constexpr double kSide = 10.0, kBar = 0.1, kRadius = 0.02;
constexpr int kCells = 100;

LatticeNBModel CubicPattern() {
  LatticeNBModel m;
  for (int i = 0; i < 8; ++i) m.AddNode(i & 1, (i >> 1) & 1, (i >> 2) & 1, kRadius);
  for (uint32_t a = 0; a < 8; ++a)
    for (uint32_t bit : {1u, 2u, 4u})
      if (!(a & bit)) m.AddBeam(a, a | bit, kRadius, kRadius);
  return m;
}

struct Scene {
  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  GCModel model;
  std::unique_ptr<LatticeNBModel> unit;
  std::unique_ptr<LatticeNBModel> generated;

  Scene() {
    body = gctest::MakeBody(factory, {});
    ZelFace* bottom = gctest::FacesAtZ(*body, 0).front();
    ZelFace* top = gctest::FacesAtZ(*body, kSide).front();
    int count = kCells;
    if (CreateGeneralyzedCylinderBetweenSurfaces(&factory, nullptr, bottom, gctest::EdgeAtY(bottom, false),
                                                 gctest::EdgeAtY(bottom, true), top, gctest::EdgeAtY(top, false),
                                                 gctest::EdgeAtY(top, true), count, model) != S_OK)
      return;
    LatticeNBModel* scaled = nullptr;
    lattice::ScaleLatticeToUnitCube(CubicPattern(), scaled);
    unit.reset(scaled);
  }
  ~Scene() { RemoveGeneralizedCylinderWires(&factory, model); }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

using bench_best::Timed;

void Generate(benchmark::State& state, GCInterpolationMethod iMethod, const char* iName) {
  Scene& s = TheScene();
  if (!s.unit) {
    state.SkipWithError("no cylinder");
    return;
  }
  Timed(state, iName, [&] {
    LatticeNBModel* out = nullptr;
    CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption(*s.unit, kCells, kCells, kCells, &s.factory,
                                                                         nullptr, s.model, out, kRadius, {}, iMethod);
    s.generated.reset(out);
  });
  if (s.generated) {
    state.counters["nodes"] = s.generated->NumNodes();
    state.counters["beams"] = s.generated->NumBeams();
  }
}
void GenerateLinear(benchmark::State& state) { Generate(state, GCInterpolationLINEAR, "linear"); }
void GenerateNURBS(benchmark::State& state) { Generate(state, GCInterpolationNURBS, "nurbs"); }

// The same cells by hand: one code per pattern coordinate (0 or 1, 1 being 0 of the next
// cell), keys (w nv + v) nu + u in a dense table of ids, nodes in key order placed by the
// map of the box, the twelve cell edges with those on a lower cell's face made once. The
// lattice is filled the fastest way it offers: room for the nodes first, the beams at once.
void HandLoop(benchmark::State& state) {
  const int64_t n = kCells + 1;
  const double step = kSide / kCells;
  std::unique_ptr<LatticeNBModel> lattice;
  Timed(state, "hand", [&] {
    std::vector<uint32_t> ids(static_cast<size_t>(n * n * n), 0u);
    auto key = [&](int64_t i, int64_t j, int64_t l) { return (l * n + j) * n + i; };
    for (int l = 0; l < kCells; ++l)
      for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i)
          for (int c = 0; c < 8; ++c) ids[static_cast<size_t>(key(i + (c & 1), j + ((c >> 1) & 1), l + (c >> 2)))] = 1;
    lattice = std::make_unique<LatticeNBModel>();
    lattice->ReserveNodes(static_cast<size_t>(n * n * n));
    uint32_t next = 0;
    for (int64_t k = 0; k < n * n * n; ++k)
      if (ids[static_cast<size_t>(k)]) {
        ids[static_cast<size_t>(k)] = ++next;
        lattice->AddNode(static_cast<double>(k % n) * step, static_cast<double>((k / n) % n) * step,
                         static_cast<double>(k / (n * n)) * step, kRadius);
      }
    auto id = [&](int64_t i, int64_t j, int64_t l) { return ids[static_cast<size_t>(key(i, j, l))] - 1u; };
    std::vector<std::pair<uint32_t, uint32_t>> beams;
    beams.reserve(static_cast<size_t>(3 * kCells * n * n));
    for (int l = 0; l < kCells; ++l)
      for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i)
          for (int a = 0; a < 8; ++a)
            for (int bit : {1, 2, 4}) {
              if (a & bit) continue;
              const int b = a | bit;
              // An edge at 0 on an axis other than its own belongs to the cell below on it.
              const bool lowX = !(a & 1) && bit != 1, lowY = !(a & 2) && bit != 2, lowZ = !(a & 4) && bit != 4;
              if ((lowX && i > 0) || (lowY && j > 0) || (lowZ && l > 0)) continue;
              beams.emplace_back(id(i + (a & 1), j + ((a >> 1) & 1), l + (a >> 2)),
                                 id(i + (b & 1), j + ((b >> 1) & 1), l + (b >> 2)));
            }
    lattice->AddBeams(beams, kRadius, kRadius);
  });
  state.counters["nodes"] = lattice->NumNodes();
  state.counters["beams"] = lattice->NumBeams();
}

void Clean(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.generated) {
    state.SkipWithError("no generated lattice");
    return;
  }
  std::unique_ptr<LatticeNBModel> cleaned;
  Timed(state, "clean", [&] {
    LatticeNBModel* out = nullptr;
    CleanConformalLatticeFromGeneralizedCylinder(*s.generated, *s.body, nullptr, {}, {}, out, nullptr);
    cleaned.reset(out);
  });
  if (cleaned) state.counters["nodes"] = cleaned->NumNodes();
}

void SideOfTriangleMesh(benchmark::State& state) {
  using K = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Mesh = CGAL::Surface_mesh<K::Point_3>;
  Scene& s = TheScene();
  if (!s.generated) {
    state.SkipWithError("no generated lattice");
    return;
  }
  Mesh box;
  std::vector<Mesh::Vertex_index> c;
  for (int i = 0; i < 8; ++i) c.push_back(box.add_vertex({i & 1 ? kSide : 0.0, i & 2 ? kSide : 0.0, i & 4 ? kSide : 0.0}));
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    box.add_face(c[q[0]], c[q[1]], c[q[2]]);
    box.add_face(c[q[0]], c[q[2]], c[q[3]]);
  }
  std::vector<K::Point_3> nodes;
  for (auto [it, end] = s.generated->GetNodes(); it != end; ++it) {
    const auto& node = s.generated->GetNodeFromId(static_cast<uint32_t>(*it));
    nodes.emplace_back(node.x, node.y, node.z);
  }
  size_t inside = 0;
  Timed(state, "side", [&] {
    const CGAL::Side_of_triangle_mesh<Mesh, K> side(box);
    inside = 0;
    for (const K::Point_3& p : nodes) inside += side(p) != CGAL::ON_UNBOUNDED_SIDE;
    benchmark::DoNotOptimize(inside);
  });
  state.counters["inside"] = static_cast<double>(inside);
}

BENCHMARK(GenerateNURBS)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GenerateLinear)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(HandLoop)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Clean)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SideOfTriangleMesh)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto best = [](const char* iName) { return bench_best::Of(iName); };
  std::printf("conformal GC lattice, best of five: generation NURBS %.3f s, LINEAR %.3f s, hand loop %.3f s, "
              "cleaning %.3f s, Side_of_triangle_mesh %.3f s\n",
              best("nurbs"), best("linear"), best("hand"), best("clean"), best("side"));
  std::printf("ratios: generation NURBS / hand loop %.2f, LINEAR / hand loop %.2f (target 2), cleaning / "
              "Side_of_triangle_mesh %.2f (target 2)\n",
              best("nurbs") / best("hand"), best("linear") / best("hand"), best("clean") / best("side"));
  return 0;
}

// Orientation of closed soups whose pieces nest (a hollow box holding n^3 balls, each a
// cavity around a smaller ball, every piece given facing out), beside CGAL's
// orient_to_bound_a_volume on the same soup in the same run. Both turn the cavities'
// walls inward; the enclosed volume is a counter of each.
#include <benchmark/benchmark.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>
#include <tbb/global_control.h>
#include <memory>
#include <vector>
#include "BenchNestedBalls.h"
#include "ZelPolyOrientation.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;

const Soup& Case(int64_t iSide) {
  static const Soup small = NestedBalls(4), large = NestedBalls(8);
  return iSide <= 4 ? small : large;
}

std::unique_ptr<tbb::global_control> Threads(int64_t iThreads) {
  if (iThreads <= 0) return nullptr;
  return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                static_cast<size_t>(iThreads));
}

// range(0): balls along a side; range(1): threads (0: all).
void BM_OrientNested_Ours(benchmark::State& state) {
  const Soup& soup = Case(state.range(0));
  const auto threads = Threads(state.range(1));
  std::vector<ZelIPolyMesh::Triangle> triangles;
  for (auto _ : state) {
    state.PauseTiming();
    triangles = soup.triangles;
    state.ResumeTiming();
    if (!ZelOrientClosedSoupOutward(soup.points, triangles)) state.SkipWithError("not oriented");
  }
  state.counters["pieces"] = static_cast<double>(soup.pieces);
  state.counters["triangles"] = static_cast<double>(triangles.size());
  state.counters["volume"] = ZelPolySignedVolume6(soup.points, triangles) / 6.0;
}

// The peer: one thread (CGAL's orientation runs on one).
void BM_OrientNested_Cgal(benchmark::State& state) {
  const Soup& soup = Case(state.range(0));
  double volume = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    CgalMesh mesh;
    std::vector<CgalMesh::Vertex_index> v;
    v.reserve(soup.points.size());
    for (const ZelMathPoint& p : soup.points) v.push_back(mesh.add_vertex(Kernel::Point_3(p.x, p.y, p.z)));
    for (const auto& t : soup.triangles)
      mesh.add_face(v[static_cast<size_t>(t[0])], v[static_cast<size_t>(t[1])], v[static_cast<size_t>(t[2])]);
    state.ResumeTiming();
    CGAL::Polygon_mesh_processing::orient_to_bound_a_volume(mesh);
    state.PauseTiming();
    volume = CGAL::to_double(CGAL::Polygon_mesh_processing::volume(mesh));
    state.ResumeTiming();
  }
  state.counters["pieces"] = static_cast<double>(soup.pieces);
  state.counters["volume"] = volume;
}

}  // namespace

BENCHMARK(BM_OrientNested_Ours)
    ->ArgNames({"side", "threads"})
    ->Args({4, 1})
    ->Args({4, 0})
    ->Args({8, 1})
    ->Args({8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_OrientNested_Cgal)->ArgNames({"side"})->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();

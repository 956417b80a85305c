// Cleaning a generated lattice against its cavity: a cubic lattice of about 100 000 beams
// over a sphere of about 50 000 triangles, cleaned by the lattice library on one thread
// (nodes classified, beams that leave the cavity cut at its surface, nodes merged), beside
// CGAL on the same lattice and mesh: Side_of_triangle_mesh for the nodes and an AABB tree's
// segment intersection for the crossing beams. Beams per second, and their ratio.
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>
#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <list>
#include <memory>
#include "../tests/PlatformPolyhedral/ZelPQxCreatePolyBodyImporterTestMeshes.h"
#include "ConformalLatticeCleaning.h"
#include "LatticeNBModel.h"
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelMathConstants.h"
#include "ZelMathTransformation.h"
#include "ZelPQxCreatePolyBodyImporter.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<K::Point_3>;
using Primitive = CGAL::AABB_face_graph_triangle_primitive<Mesh>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>>;

constexpr double kRadius = 10.0;
constexpr int kStacks = 160, kSlices = 160;  // 2 x 160 x 159 = 50 880 triangles
constexpr int kGrid = 33;                     // 33^3 nodes, 3 x 32 x 33^2 = 104 544 beams
// Half the side of the lattice cube. Being larger than the radius, it leaves nodes outside the
// sphere and beams that cross it.
constexpr double kSpan = 12.0;

// A latitude-longitude sphere, outward.
zel_poly_test::Mesh LatLongSphere() {
  zel_poly_test::Mesh m;
  m.points.push_back({0, 0, kRadius});
  // The poles are left out of the rings: at i = 0 or 160 all 160 points of a ring would coincide.
  // Rings 1 to 159 and the two poles make 25 442 points.
  for (int i = 1; i < kStacks; ++i)
    for (int j = 0; j < kSlices; ++j) {
      const double t = ZelPI * i / kStacks, p = 2 * ZelPI * j / kSlices;
      m.points.push_back({kRadius * std::sin(t) * std::cos(p), kRadius * std::sin(t) * std::sin(p), kRadius * std::cos(t)});
    }
  m.points.push_back({0, 0, -kRadius});
  const int south = static_cast<int>(m.points.size()) - 1;
  // Index of point j on ring i, after the north pole at 0. The modulo closes the seam: at(1, 160)
  // is at(1, 0), which is 1, and at(2, 0) is 161.
  auto at = [](int i, int j) { return 1 + (i - 1) * kSlices + (j % kSlices); };
  for (int j = 0; j < kSlices; ++j) m.triangles.push_back({0, at(1, j), at(1, j + 1)});
  // 158 bands of 160 quads, each split along the diagonal from (i, j) to (i + 1, j + 1), give 50
  // 560 triangles; the two polar fans add 320.
  for (int i = 1; i + 1 < kStacks; ++i)
    for (int j = 0; j < kSlices; ++j) {
      m.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  // The neighbours come in the reverse order of the north fan, because from outside the south pole
  // the ring runs the other way. This keeps the triangles facing outward.
  for (int j = 0; j < kSlices; ++j) m.triangles.push_back({south, at(kStacks - 1, j + 1), at(kStacks - 1, j)});
  return m;
}

struct Scene {
  zel_poly_test::Mesh mesh = LatLongSphere();
  ZelGeoFactory factory;
  ZelBody* cavity = nullptr;
  LatticeNBModel lattice;

  Scene() {
    auto polyBody = zel_poly_test::MakePolyBody({mesh});
    std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&factory, nullptr, polyBody.get()));
    importer->Run(cavity);
    const double step = 2 * kSpan / (kGrid - 1);
    // Repeats the order of the AddNode calls below, x fastest, so the beams rely on ids counting
    // up from 0: id(1, 0, 0) is 1, id(0, 1, 0) is 33 and id(0, 0, 1) is 1089.
    auto id = [](int i, int j, int k) { return static_cast<uint32_t>((k * kGrid + j) * kGrid + i); };
    for (int k = 0; k < kGrid; ++k)
      for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) lattice.AddNode(-kSpan + i * step, -kSpan + j * step, -kSpan + k * step, 0.1);
    // A second pass, since a beam refers to nodes that come after its first one.
    for (int k = 0; k < kGrid; ++k)
      for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
          // Beams go only towards larger indices, so each edge of the grid is added once, from its
          // lower end.
          if (i + 1 < kGrid) lattice.AddBeam(id(i, j, k), id(i + 1, j, k), 0.1, 0.1);
          if (j + 1 < kGrid) lattice.AddBeam(id(i, j, k), id(i, j + 1, k), 0.1, 0.1);
          if (k + 1 < kGrid) lattice.AddBeam(id(i, j, k), id(i, j, k + 1), 0.1, 0.1);
        }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// The best time of a pass, in seconds, per peer.
double sLibraryBest = 0, sCGALBest = 0;

// Wall time of one call, on a clock that never steps back.
template <class F>
double Timed(F&& iWork) {
  const auto t0 = std::chrono::steady_clock::now();
  iWork();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Zero stands for no time yet. Passes of 0.8, 0.5 and 0.6 s leave 0.8, 0.5 and 0.5.
void Keep(double& ioBest, double iSeconds) { ioBest = ioBest > 0 ? std::min(ioBest, iSeconds) : iSeconds; }

void BM_CleaningLibrary(benchmark::State& state) {
  Scene& s = TheScene();
  tbb::task_arena one(1);
  const ZelMathTransformation identity;
  const std::list<ZelFace*> none;
  size_t kept = 0;
  for (auto _ : state) {
    LatticeNBModel* cleaned = nullptr;
    // Only the cleaning is inside Timed. The delete below counts in the benchmark's own time but
    // not in the best time that main prints.
    Keep(sLibraryBest, Timed([&] {
      one.execute([&] {
        lattice::qx::CleanConformalLatticeFromGeneralizedCylinder(s.lattice, *s.cavity, &identity, none, none, cleaned,
                                                                  nullptr);
      });
    }));
    // A null result counts as no beams kept.
    kept = cleaned ? cleaned->NumBeams() : 0;
    delete cleaned;
  }
  // Beams of the input, not those kept, so both peers are rated on the same work.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.lattice.NumBeams()));
  state.counters["beams"] = static_cast<double>(s.lattice.NumBeams());
  state.counters["kept"] = static_cast<double>(kept);
  state.counters["triangles"] = static_cast<double>(s.mesh.triangles.size());
}

// The same classification and cuts with CGAL: each node inside or outside, each beam
// with one end out cut at the surface point the tree finds.
void BM_CleaningCGAL(benchmark::State& state) {
  Scene& s = TheScene();
  Mesh mesh;
  std::vector<Mesh::Vertex_index> v;
  for (const ZelMathPoint& p : s.mesh.points) v.push_back(mesh.add_vertex(K::Point_3(p.x, p.y, p.z)));
  for (const auto& t : s.mesh.triangles)
    mesh.add_face(v[static_cast<size_t>(t[0])], v[static_cast<size_t>(t[1])], v[static_cast<size_t>(t[2])]);
  size_t kept = 0;
  for (auto _ : state) {
    // Started before the tree is built, so each pass pays for its search structure as well as for
    // its queries. The conversion of the mesh above is not timed.
    const auto t0 = std::chrono::steady_clock::now();
    Tree tree(faces(mesh).first, faces(mesh).second, mesh);
    tree.accelerate_distance_queries();
    // Works on the tree above instead of building a second one, so the tree must outlive it.
    const CGAL::Side_of_triangle_mesh<Mesh, K> side(tree);
    const uint32_t n = s.lattice.NumNodes();
    std::vector<K::Point_3> points(n);
    std::vector<char> inside(n);
    for (uint32_t i = 0; i < n; ++i) {
      const auto& node = s.lattice.GetNodeFromId(i);
      points[i] = K::Point_3(node.x, node.y, node.z);
      // A node on the surface counts as inside, so a beam from it to an inner node is kept whole.
      inside[i] = side(points[i]) != CGAL::ON_UNBOUNDED_SIDE;
    }
    std::vector<K::Point_3> cuts;
    kept = 0;
    for (auto [it, end] = s.lattice.GetBeams(); it != end; ++it) {
      const auto& b = s.lattice.GetBeam(*it);
      const bool a = inside[b.first], c = inside[b.second];
      // Both ends in: kept whole. One end out: cut and kept. Both ends out: dropped without an
      // intersection query.
      if (a && c) {
        ++kept;
      } else if (a != c) {
        const K::Segment_3 segment(points[b.first], points[b.second]);
        // The sphere is convex, so a beam with one end out leaves it once and whichever triangle
        // is found gives the cut. The result can also be a segment, when beam and triangle are
        // coplanar; only points are stored.
        if (const auto hit = tree.any_intersection(segment))
          if (const K::Point_3* p = boost::get<K::Point_3>(&hit->first)) cuts.push_back(*p);
        ++kept;
      }
    }
    benchmark::DoNotOptimize(cuts.data());
    // Read before the tree and the arrays are destroyed, so their release is not in the best time.
    Keep(sCGALBest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.lattice.NumBeams()));
  state.counters["kept"] = static_cast<double>(kept);
}

}  // namespace

BENCHMARK(BM_CleaningLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleaningCGAL)->Unit(benchmark::kMillisecond);

// Written out instead of BENCHMARK_MAIN, because the summary needs the best times that the
// benchmarks leave behind. Both must have run for the ratio to mean anything.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double beams = TheScene().lattice.NumBeams();
  // The ratio of the times, CGAL over library, equals library speed over CGAL speed: 0.3 s against
  // 0.2 s prints 1.50, the library being faster.
  std::printf("GC lattice cleaning, one thread, best pass: library %.3g beams/s, CGAL %.3g beams/s, ratio %.2f "
              "(goal 0.67)\n",
              beams / sLibraryBest, beams / sCGALBest, sCGALBest / sLibraryBest);
  return 0;
}

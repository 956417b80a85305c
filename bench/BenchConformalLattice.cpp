// The conformal lattice of a sphere of radius 20 at bar 1 (about 33 000 nodes): node
// updates per second of its relaxation beside a hand-written loop of the same update
// over flat arrays of the same graph, and the seed classification (inside or on the
// cavity) beside CGAL's Side_of_triangle_mesh on the same points and mesh. One thread.
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <cmath>
#include <memory>
#include "../tests/PlatformPolyhedral/ZelPQxCreatePolyBodyImporterTestMeshes.h"
#include "LatticeConformalFromBody.h"
#include "LatticeNBModel.h"
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelMathTransformation.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "ZelTriangleDistanceTree.h"

namespace {

constexpr double kRadius = 20.0, kBar = 1.0;
constexpr int kSweeps = 20;

// Input shared by the four benchmarks: the triangle mesh, its distance tree, the lattice as flat
// arrays and the grid of seed points. The constructor reads the mesh, which its member initialiser
// has already filled.
struct Scene {
  zel_poly_test::Mesh mesh = zel_poly_test::Sphere(kRadius, 4);
  std::unique_ptr<ZelTriangleDistanceTree> tree;
  lattice::qx::RelaxationGraph graph;
  std::vector<ZelMathPoint> seeds;

  Scene() {
    std::vector<ZelTriangleDistanceTree::Triangle> triangles;
    for (const auto& t : mesh.triangles)
      triangles.push_back({static_cast<uint32_t>(t[0]), static_cast<uint32_t>(t[1]), static_cast<uint32_t>(t[2])});
    tree = std::make_unique<ZelTriangleDistanceTree>(mesh.points, triangles);
    // The lattice as the library grows it, without relaxation, as a flat graph.
    ZelGeoFactory factory;
    auto polyBody = zel_poly_test::MakePolyBody({mesh});
    std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&factory, nullptr, polyBody.get()));
    ZelBody* body = nullptr;
    importer->Run(body);
    const ZelMathTransformation identity;
    LatticeNBModel* lattice = nullptr;
    lattice::qx::CreateConformalLatticeFromBody(1, *body, &identity, &factory, nullptr, kBar, 0.1, lattice, 0, 0, 0.0);
    // The call hands back a raw pointer, so it is owned from here on and freed when the
    // constructor ends. The graph below copies the coordinates and neighbour ids, so nothing
    // refers to the lattice afterwards.
    const std::unique_ptr<LatticeNBModel> owned(lattice);
    const size_t n = lattice->NumNodes();
    // One list per node first, because the beams do not come sorted by node, while the flat array
    // needs the neighbours of a node side by side.
    std::vector<std::vector<uint32_t>> adjacency(n);
    for (auto [it, end] = lattice->GetBeams(); it != end; ++it) {
      const auto& b = lattice->GetBeam(*it);
      // Entered at both ends, so each beam gives two entries and either end finds the other.
      adjacency[b.first].push_back(b.second);
      adjacency[b.second].push_back(b.first);
    }
    // Node i has its neighbours in adjacency[offsets[i]] up to, not including, adjacency[offsets[i
    // + 1]]. The leading 0 makes n + 1 entries: nodes with 3 and 2 neighbours give 0, 3, 5.
    graph.offsets.push_back(0);
    for (size_t i = 0; i < n; ++i) {
      const auto& node = lattice->GetNodeFromId(static_cast<uint32_t>(i));
      graph.positions.insert(graph.positions.end(), {node.x, node.y, node.z});
      graph.adjacency.insert(graph.adjacency.end(), adjacency[i].begin(), adjacency[i].end());
      graph.offsets.push_back(static_cast<uint32_t>(graph.adjacency.size()));
      // The distance is negative inside. A node is interior only if it lies deeper than a
      // millionth of a bar, so rounding on the surface does not turn a surface node into a free
      // one.
      const bool onSurface = tree->SignedDistance({node.x, node.y, node.z}) >= -1e-6 * kBar;
      graph.kind.push_back(onSurface ? lattice::qx::RelaxationGraph::kSurface : lattice::qx::RelaxationGraph::kInterior);
    }
    graph.edge.assign(3 * n, 0.0);
    graph.minLength = 0.5 * kBar;
    graph.maxLength = 1.5 * kBar;
    // Rounded rather than truncated, so that a quotient just under a whole number loses no cell.
    // Here 40 cells give 41 points per axis, 68 921 seeds in all.
    const int cells = static_cast<int>(std::round(2 * kRadius / kBar));
    // x runs fastest: seed (i, j, k) is at index (k * 41 + j) * 41 + i, from corner (-20, -20,
    // -20) to (20, 20, 20).
    for (int k = 0; k <= cells; ++k)
      for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) seeds.push_back({-kRadius + i * kBar, -kRadius + j * kBar, -kRadius + k * kBar});
  }
};

Scene& TheScene() {
  // Built by the first call and then reused. The benchmarks call this before their loops, which
  // keeps the construction out of the timing.
  static Scene scene;
  return scene;
}

void BM_RelaxationLibrary(benchmark::State& state) {
  Scene& s = TheScene();
  // An arena with one slot, so parallel TBB work started inside it stays on the calling thread.
  tbb::task_arena one(1);
  for (auto _ : state) {
    // A new copy per iteration, so that each starts from the unrelaxed positions. Its cost is part
    // of the measured time, as is the copy in the hand-written loop.
    lattice::qx::RelaxationGraph graph = s.graph;
    one.execute([&] { lattice::qx::RelaxConformalLattice(graph, s.tree.get(), kSweeps, 0); });
    benchmark::DoNotOptimize(graph.positions.data());
  }
  // Nodes times sweeps times iterations, so the reported items per second are node updates.
  state.SetItemsProcessed(state.iterations() * kSweeps * static_cast<int64_t>(s.graph.kind.size()));
  state.counters["nodes"] = static_cast<double>(s.graph.kind.size());
}

// The same Jacobi update written out: mean of the neighbours, projected for surface nodes.
void BM_RelaxationHandWritten(benchmark::State& state) {
  Scene& s = TheScene();
  const auto& g = s.graph;
  const size_t n = g.kind.size();
  for (auto _ : state) {
    // Each sweep reads one buffer and writes the other. Updating in place would let later nodes
    // see neighbours already moved, and the result would depend on the node order.
    std::vector<double> from = g.positions, to(from.size());
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
      for (size_t i = 0; i < n; ++i) {
        double x = 0, y = 0, z = 0;
        for (uint32_t k = g.offsets[i]; k < g.offsets[i + 1]; ++k) {
          const size_t j = g.adjacency[k];
          x += from[3 * j];
          y += from[3 * j + 1];
          z += from[3 * j + 2];
        }
        // Each node needs at least one neighbour: an empty range would give 0 times infinity, a
        // NaN position.
        const double inv = 1.0 / (g.offsets[i + 1] - g.offsets[i]);
        ZelMathPoint p(x * inv, y * inv, z * inv);
        // Surface nodes go from the mean to the closest point of the mesh; interior nodes keep the
        // mean.
        if (g.kind[i] == lattice::qx::RelaxationGraph::kSurface) {
          ZelMathPoint q;
          int t = -1;
          s.tree->Closest(p, q, t);
          p = q;
        }
        to[3 * i] = p.x;
        to[3 * i + 1] = p.y;
        to[3 * i + 2] = p.z;
      }
      // The newest positions are in from after each sweep, so the result is there for an odd or
      // even number of sweeps.
      from.swap(to);
    }
    benchmark::DoNotOptimize(from.data());
  }
  state.SetItemsProcessed(state.iterations() * kSweeps * static_cast<int64_t>(n));
}

void BM_SeedClassificationLibrary(benchmark::State& state) {
  Scene& s = TheScene();
  lattice::qx::SeedGrid grid;
  // Origin, step and counts must describe the same points as the seed list: the first seed, one
  // bar, and 41 per axis.
  grid.origin = s.seeds.front();
  const uint64_t n = static_cast<uint64_t>(std::round(2 * kRadius / kBar)) + 1;
  for (int a = 0; a < 3; ++a) {
    grid.step[a] = kBar;
    grid.counts[a] = n;
  }
  std::vector<std::array<uint32_t, 3>> triangles;
  for (const auto& t : s.mesh.triangles)
    triangles.push_back({static_cast<uint32_t>(t[0]), static_cast<uint32_t>(t[1]), static_cast<uint32_t>(t[2])});
  tbb::task_arena one(1);
  for (auto _ : state) {
    // Passed as a fresh copy, so that each iteration classifies the full list whatever the call
    // leaves in it.
    std::vector<ZelMathPoint> seeds = s.seeds;
    std::vector<uint8_t> kept;
    one.execute([&] { lattice::qx::ClassifyGridSeeds(*s.tree, s.mesh.points, triangles, grid, 1e-6 * kBar, 0.5 * kBar, seeds, kept); });
    benchmark::DoNotOptimize(kept.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.seeds.size()));
}

void BM_SeedClassificationCGAL(benchmark::State& state) {
  using K = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Mesh = CGAL::Surface_mesh<K::Point_3>;
  Scene& s = TheScene();
  Mesh mesh;
  std::vector<Mesh::Vertex_index> v;
  // v maps a point index of the test mesh to its CGAL vertex, which add_face needs. The order of
  // insertion keeps the two in step.
  for (const ZelMathPoint& p : s.mesh.points) v.push_back(mesh.add_vertex(K::Point_3(p.x, p.y, p.z)));
  for (const auto& t : s.mesh.triangles)
    mesh.add_face(v[static_cast<size_t>(t[0])], v[static_cast<size_t>(t[1])], v[static_cast<size_t>(t[2])]);
  const CGAL::Side_of_triangle_mesh<Mesh, K> side(mesh);
  for (auto _ : state) {
    size_t inside = 0;
    // Points on the boundary count as inside, since only the unbounded side is excluded. The
    // conversion to a CGAL point is part of the timing.
    for (const ZelMathPoint& p : s.seeds) inside += side(K::Point_3(p.x, p.y, p.z)) != CGAL::ON_UNBOUNDED_SIDE;
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.seeds.size()));
}

}  // namespace

BENCHMARK(BM_RelaxationLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelaxationHandWritten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeedClassificationLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeedClassificationCGAL)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

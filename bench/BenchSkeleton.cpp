// The distance map of the 20 x 10 rectangle at step 0.01 (about 2 M nodes) beside CGAL's
// AABB tree closest point with Side_of_triangle_mesh for the sign, on the same slab and
// points; the watershed segmentation and merging of its elevation mesh at step 0.02 beside
// a plain priority flood over the same grid nodes as a raster.
#include <benchmark/benchmark.h>
#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <iostream>
#include <queue>
#include <sys/resource.h>
#include <sstream>
#include "NoxSharedPtr.h"
#include "Zel3DGridKDTree.h"
#include "ZelBVHTree.h"
#include "ZelBuild2DDistanceMapFromBoundaries.h"
#include "ZelExtract2DBoundaries.h"
#include "ZelGeoFactory.h"
#include "ZelPolyBasinMergerOperator.h"
#include "ZelPolyBody.h"
#include "ZelPolyDeviation.h"
#include "ZelPolyWatershedSegmentationOperator.h"
#include "ZelSkeletonBoundarySampling.h"
#include "ZelTopTools.h"
#include "PolyBodyHelpers.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<K::Point_3>;
using Primitive = CGAL::AABB_face_graph_triangle_primitive<Mesh>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>>;

struct Setup {
  ZelGeoFactory factory;
  nox::SharedPtr<ZelPolyBody> slab;
  std::vector<ZelMathPoint> boundary;
  std::unique_ptr<ZelBVHTree> bvh;
  std::unique_ptr<Zel3DGridKDTree> grid;
  explicit Setup(double iStep) {
    ZelPlanarFaceLoop loop;
    loop.points = {{-10, -5, 0}, {10, -5, 0}, {10, 5, 0}, {-10, 5, 0}};
    ZelBody* face = ZelTopTools::CreatePlanarFaceBody(factory, ZelMathPlane(), loop, {});
    std::ostringstream quiet;
    auto* old = std::cout.rdbuf(quiet.rdbuf());
    ZelSkeletonBoundarySampling sampling{SF::SFSWContext()};
    sampling.Run(face, &factory, nullptr);
    boundary = sampling.GetBoundaryPoints();
    ZelExtract2DBoundaries boundaries{SF::SFSWContext(), face};
    boundaries.Run();
    std::cout.rdbuf(old);
    slab = boundaries.GetExtrudedBoundaries().at(0);
    ZelBVHTree* tree = nullptr;
    SF::PolyBodyHelpers::PolyBody2BVHTree(slab.get(), tree);
    bvh.reset(tree);
    // The grid of the distance map: 20 x 10 with the margin, centred.
    const size_t nx = static_cast<size_t>(std::floor(21.5 / iStep)) / 2 * 2 + 4;
    const size_t ny = static_cast<size_t>(std::floor(11.5 / iStep)) / 2 * 2 + 4;
    const size_t dims[3] = {nx, ny, 1};
    grid = std::make_unique<Zel3DGridKDTree>(ZelMathPoint(-(nx * iStep) / 2, -(ny * iStep) / 2, 0), dims, iStep, 10);
  }
};

Setup& Map() {
  static Setup s(0.01);
  return s;
}

void BM_DistanceMapOurs(benchmark::State& state) {
  Setup& s = Map();
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    ZelPolyDeviation<Zel3DGridKDTree, Deviation_Surface, PointToTriangleDistanceProcessor<Zel3DGridKDTree>> dev(
        ZelGetDefaultTolerance());
    dev.Initialize(s.grid.get(), s.bvh.get(), nullptr);
    dev.Run(nullptr);
    benchmark::DoNotOptimize(dev.GetDeviationMap().get());
  }
  state.counters["nodes/s"] =
      benchmark::Counter(static_cast<double>(s.grid->GetPointCount()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DistanceMapOurs)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_DistanceMapCGAL(benchmark::State& state) {
  Setup& s = Map();
  std::vector<ZelMathPoint> pts;
  std::vector<ZelIPolyMesh::Triangle> tris;
  s.slab->GetMergedGeometry(pts, tris);
  Mesh mesh;
  std::vector<Mesh::Vertex_index> v;
  for (const auto& p : pts) v.push_back(mesh.add_vertex(K::Point_3(p.x, p.y, p.z)));
  for (const auto& t : tris) mesh.add_face(v[t[0]], v[t[1]], v[t[2]]);
  Tree tree(faces(mesh).first, faces(mesh).second, mesh);
  tree.accelerate_distance_queries();
  CGAL::Side_of_triangle_mesh<Mesh, K> inside(mesh);
  std::vector<double> out(s.grid->GetPointCount());
  auto measure = [&](size_t k) {
    const ZelMathPoint p = s.grid->GetPoint(k);
    const K::Point_3 q(p.x, p.y, p.z);
    const double d = std::sqrt(CGAL::to_double(tree.squared_distance(q)));
    out[k] = inside(q) == CGAL::ON_BOUNDED_SIDE ? -d : d;
  };
  measure(0);  // the side test builds its own tree on its first call
  // The same loop on the same number of threads as ours: its scaling tells how much of
  // the machine the run had.
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, out.size(), 2048), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t k = r.begin(); k < r.end(); ++k) measure(k);
    });
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["nodes/s"] =
      benchmark::Counter(static_cast<double>(out.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DistanceMapCGAL)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The minor page faults of the process so far: the two floods' counters show how much fresh
// memory each one touches per run.
double PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt);
}

// The elevation mesh of the rectangle at step 0.02.
struct Terrain {
  nox::SharedPtr<ZelIPolyMesh> mesh;
  size_t nx = 0, ny = 0;
  Terrain() {
    Setup s(0.02);
    nx = s.grid->GetDims()[0];
    ny = s.grid->GetDims()[1];
    std::vector<ZelMathPoint> pts(s.grid->GetPointCount());
    for (size_t k = 0; k < pts.size(); ++k) {
      pts[k] = s.grid->GetPoint(k);
      pts[k].z = -s.bvh->Distance(pts[k]);
    }
    std::ostringstream quiet;
    auto* old = std::cout.rdbuf(quiet.rdbuf());
    CreateMeshFromGridPoints(pts[0], s.grid->GetDims(), 0.02, pts, s.boundary, {}, mesh, SF::SFSWContext());
    std::cout.rdbuf(old);
  }
};
Terrain& Elevation() {
  static Terrain t;
  return t;
}

void BM_WatershedOurs(benchmark::State& state) {
  Terrain& t = Elevation();
  const double faults = PageFaults();
  for (auto _ : state) {
    std::unique_ptr<ZelPolyWatershedSegmentationOperator> op(
        ZelPolyWatershedSegmentationOperatorPriv::CreateInstancePriv(t.mesh.get(), ZelGetDefaultTolerance()));
    op->SetSeedMergeLength(0.02);
    op->SetPlateauTolerance(0.001);
    op->ComputeElevations();
    op->ComputeAdjacency();
    op->ComputeMinima();
    ZelPolyWatershedSegmentationData_t data, merged;
    op->Run(data);
    std::unique_ptr<ZelPolyBasinMergerOperator> merger(ZelPolyBasinMergerOperator::CreateInstance(t.mesh.get(), data));
    merger->Run(merged, -1.0);
    benchmark::DoNotOptimize(merged.m_Basins.size());
  }
  state.counters["faults"] = benchmark::Counter(PageFaults() - faults, benchmark::Counter::kAvgIterations);
  state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(t.mesh->GetTriangleCount()),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WatershedOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A plain priority flood of the grid nodes as a raster: four neighbours,
// std::priority_queue, seeds at the local minima.
void BM_WatershedRaster(benchmark::State& state) {
  Terrain& t = Elevation();
  const auto& P = t.mesh->GetPoints();
  const size_t n = t.nx * t.ny;
  const double faults = PageFaults();
  for (auto _ : state) {
    std::vector<int> label(n, 0);
    using Item = std::tuple<double, uint64_t, size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    uint64_t order = 0;
    int next = 0;
    auto neighbours = [&](size_t k, auto&& fn) {
      const size_t i = k / t.ny, j = k % t.ny;
      if (i > 0) fn(k - t.ny);
      if (i + 1 < t.nx) fn(k + t.ny);
      if (j > 0) fn(k - 1);
      if (j + 1 < t.ny) fn(k + 1);
    };
    for (size_t k = 0; k < n; ++k) {
      bool minimum = true;
      neighbours(k, [&](size_t m) { minimum = minimum && P[m].z >= P[k].z; });
      if (minimum) {
        label[k] = ++next;
        queue.emplace(P[k].z, order++, k);
      }
    }
    while (!queue.empty()) {
      const auto [level, arrived, k] = queue.top();
      queue.pop();
      neighbours(k, [&](size_t m) {
        if (label[m]) return;
        label[m] = label[k];
        queue.emplace(std::max(level, P[m].z), order++, m);
      });
    }
    benchmark::DoNotOptimize(label.data());
  }
  state.counters["faults"] = benchmark::Counter(PageFaults() - faults, benchmark::Counter::kAvgIterations);
  state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(t.mesh->GetTriangleCount()),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WatershedRaster)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

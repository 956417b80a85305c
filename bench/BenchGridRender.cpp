// Grid rendering and iso-surface meshing of a 20 mm gyroid sheet box (period 5,
// thickness 0.5) at voxel 0.05: voxels per second, dense and semi-sparse, on one thread
// and on all threads, and triangles per second of the mesher. The field is either
// written by hand (SLEEF, four lanes: the sheet |g| / w - t / 2 cut by the box, pruned
// by its Lipschitz bound) or the engine's graph of the sheet, the offset of |g| by t / 2
// cut by the box, rendered by the graph renderer (pruned by interval enclosures).
// Each rendering fills a new grid, as a converter's does. The peer is OpenVDB's dense
// fill: the hand-written field written into a dense array, then copied into a tree.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <immintrin.h>
#include <sleef.h>
#include <string>
#include <vector>
#include <openvdb/openvdb.h>
#include <openvdb/tools/Dense.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include "PolyBodyHelpers.h"
#include "PolyBodyHelpersGrid.h"
#include "SFDagEvaluatorGrid.h"
#include "SFDagFromExpression.h"
#include "SFExpressionTokens.h"
#include "SFModelContext.h"
#include "ScalarGridField.h"
#include "ScalarGridFloatVec.h"
#include "ScalarGridRender.h"
#include "ScalarGridSSVG.h"
#include "ThreadPoolBase.h"
#include "ZelMathConstants.h"
#include "ZelPolyMeshImpl.h"

namespace {

constexpr double kHalfSide = 10.0, kPeriod = 5.0, kThickness = 0.5, kStep = 0.05;

class GyroidSheetBox : public SF::ScalarGridField {
 public:
  void EvaluateBlock(const float* iXYZ, size_t iCount, float* oValues) const override {
    size_t i = 0;
    for (; i + 4 <= iCount; i += 4) Four(iXYZ + 3 * i, oValues + i);
    if (i < iCount) {
      float xyz[12] = {}, out[4];
      std::copy(iXYZ + 3 * i, iXYZ + 3 * iCount, xyz);
      Four(xyz, out);
      std::copy(out, out + (iCount - i), oValues + i);
    }
  }
  // |grad g| <= sqrt(3) w; the box term is 1-Lipschitz.
  double GetLipschitzBound() const override { return std::sqrt(3.0); }

 private:
  void Four(const float* p, float* out) const {
    const __m128 w = _mm_set1_ps(kW);
    const __m128 x = _mm_setr_ps(p[0], p[3], p[6], p[9]);
    const __m128 y = _mm_setr_ps(p[1], p[4], p[7], p[10]);
    const __m128 z = _mm_setr_ps(p[2], p[5], p[8], p[11]);
    const Sleef___m128_2 sx = Sleef_sincosf4_u10(_mm_mul_ps(w, x));
    const Sleef___m128_2 sy = Sleef_sincosf4_u10(_mm_mul_ps(w, y));
    const Sleef___m128_2 sz = Sleef_sincosf4_u10(_mm_mul_ps(w, z));
    const __m128 g = _mm_add_ps(_mm_add_ps(_mm_mul_ps(sx.x, sy.y), _mm_mul_ps(sy.x, sz.y)), _mm_mul_ps(sz.x, sx.y));
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 sheet = _mm_sub_ps(_mm_mul_ps(_mm_and_ps(g, absMask), _mm_set1_ps(1.0f / kW)),
                                    _mm_set1_ps(static_cast<float>(0.5 * kThickness)));
    const __m128 box = _mm_sub_ps(
        _mm_max_ps(_mm_max_ps(_mm_and_ps(x, absMask), _mm_and_ps(y, absMask)), _mm_and_ps(z, absMask)),
        _mm_set1_ps(static_cast<float>(kHalfSide)));
    _mm_storeu_ps(out, _mm_max_ps(sheet, box));
  }
  static constexpr float kW = static_cast<float>(2.0 * ZelPI / kPeriod);
};

// The box grown by one step, as the converters grow a volume's box.
ZelMathBox RenderBox() {
  const double a = kHalfSide + kStep;
  return ZelMathBox(-a, a, -a, a, -a, a);
}

// O t/2 a g, intersected with the box, in the engine's text.
std::string SheetText() {
  std::string w, box;
  SF::SFFormatNumber(2.0 * ZelPI / kPeriod, w);
  const std::string f = "f" + w + " ";
  const std::string g =
      "+ + * s * " + f + "X c * " + f + "Y * s * " + f + "Y c * " + f + "Z * s * " + f + "Z c * " + f + "X ";
  std::string half;
  SF::SFFormatNumber(0.5 * kThickness, half);
  SF::PolyBodyHelpers::ImplicitBoxFromZelMathBox(ZelMathBox(-kHalfSide, kHalfSide, -kHalfSide, kHalfSide, -kHalfSide,
                                                            kHalfSide),
                                                 box);
  return "I O " + half + " a " + g + box;
}

std::shared_ptr<qeo::geometry::ThreadPoolBase> Pool(int iThreads) {
  return std::make_shared<qeo::geometry::ThreadPoolBase>(iThreads);
}

// One period of the sheet inside the box: a case small enough for an instruction count.
ZelMathBox PeriodBox() { return ZelMathBox(0.0, kPeriod, 0.0, kPeriod, 0.0, kPeriod); }

std::unique_ptr<SF::ScalarGrid> SizedGrid(bool iSparse, const std::shared_ptr<qeo::geometry::ThreadPoolBase>& iPool,
                                          const ZelMathBox& iBox) {
  std::unique_ptr<SF::ScalarGrid> grid;
  if (iSparse) grid = std::make_unique<SF::ScalarGridSSVG>();
  else grid = std::make_unique<SF::ScalarGridFloatVec>();
  SF::PolyBodyHelpers::GridFromBox(iBox, kStep, kHalfSide, *grid);
  if (iSparse) SF::PolyBodyHelpersGrid::ResizeGridScalarField(*grid, iPool);
  else SF::PolyBodyHelpers::ResizeGridScalarField(*grid);
  return grid;
}

// The sheet on a sized grid, on the pool: by hand (iGraph false) or by the graph renderer.
class Sheet {
 public:
  explicit Sheet(bool iGraph) : _graph(iGraph) {
    if (_graph) _root = SF::SFDagFromExpression::BuildFromExpression(SheetText(), nullptr, SF::ResolutionModeFull);
  }
  bool Prepare(SF::ScalarGrid& ioGrid) {
    if (!_graph) return true;
    _evaluator = std::make_unique<SF::SFDagEvaluatorGrid>(_context);
    const SF::SFModelContext model(SF::PolyBodyHelpers::BoxFromGrid(ioGrid), ioGrid.GetStep(), _context);
    return _root && _evaluator->PrepareDAGForRendering(model, ioGrid, _root, _tolerance) == S_OK;
  }
  HRESULT Render(SF::ScalarGrid& ioGrid, const qeo::geometry::ThreadPoolBase& iPool,
                 SF::ScalarGridRenderStats& oStats) {
    HRESULT hr = E_FAIL;
    iPool.Execute([&] {
      if (!_graph) {
        hr = SF::ScalarGridRender::Render(ioGrid, _byHand, 0.0f, &iPool, &oStats);
        return;
      }
      hr = _evaluator->Render(ioGrid, _root, _tolerance, SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr);
    });
    return hr;
  }

 private:
  bool _graph;
  GyroidSheetBox _byHand;
  SF::SFSWContext _context;
  ZelTolerance _tolerance;
  std::shared_ptr<SF::SFDagNode> _root;
  std::unique_ptr<SF::SFDagEvaluatorGrid> _evaluator;
};

// The share of the points a rendered grid holds a value for (the others are
// +-kFarValue), over every third row and layer.
double EvaluatedShare(const SF::ScalarGrid& iGrid) {
  double count = 0.0, total = 0.0;
  for (int k = 0; k < iGrid.GetNz(); k += 3)
    for (int j = 0; j < iGrid.GetNy(); j += 3)
      for (int i = 0; i < iGrid.GetNx(); ++i) {
        count += std::abs(iGrid.GetValue(i, j, k)) < 0.5f * SF::ScalarGrid::kFarValue ? 1.0 : 0.0;
        total += 1.0;
      }
  return count / total;
}

// Renders of the sheet over iBox, each into a new grid, with their counters.
void RenderSheet(benchmark::State& state, bool iSparse, int iThreads, bool iGraph, const ZelMathBox& iBox) {
  const auto pool = Pool(iThreads);
  Sheet sheet(iGraph);
  std::unique_ptr<SF::ScalarGrid> grid;
  SF::ScalarGridRenderStats stats;
  for (auto _ : state) {
    state.PauseTiming();
    grid.reset();
    grid = SizedGrid(iSparse, pool, iBox);
    if (!sheet.Prepare(*grid)) state.SkipWithError("prepare");
    state.ResumeTiming();
    if (sheet.Render(*grid, *pool, stats) != S_OK) state.SkipWithError("render");
  }
  const double voxels = static_cast<double>(grid->GetPointCount());
  state.counters["voxels"] = voxels;
  state.counters["voxels/s"] = benchmark::Counter(voxels, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["evaluatedShare"] = EvaluatedShare(*grid);
  state.counters["threads"] = pool->GetThreadCount();
}

// range(0): 1 semi-sparse, 0 dense; range(1): threads (0: all); range(2): 1 the engine's graph.
void BM_Render(benchmark::State& state) {
  RenderSheet(state, state.range(0) != 0, static_cast<int>(state.range(1)), state.range(2) != 0, RenderBox());
}

// The engine's sheet over one period on one thread; range(0): 1 semi-sparse, 0 dense.
void BM_RenderPeriod(benchmark::State& state) { RenderSheet(state, state.range(0) != 0, 1, true, PeriodBox()); }
BENCHMARK(BM_RenderPeriod)->ArgNames({"sparse"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Mesh(benchmark::State& state) {
  const bool sparse = state.range(0) != 0;
  const auto pool = Pool(static_cast<int>(state.range(1)));
  Sheet sheet(state.range(2) != 0);
  auto grid = SizedGrid(sparse, pool, RenderBox());
  SF::ScalarGridRenderStats stats;
  if (!sheet.Prepare(*grid) || sheet.Render(*grid, *Pool(0), stats) != S_OK) state.SkipWithError("render");
  auto mesh = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New(0, false, false));
  const ZelTolerance tolerance;
  for (auto _ : state) {
    HRESULT hr = E_FAIL;
    pool->Execute([&] { hr = SF::PolyBodyHelpers::MeshFromScalarGrid(nullptr, tolerance, 0.0, *grid, *mesh, 0.0); });
    if (hr != S_OK) state.SkipWithError("mesh");
  }
  const double triangles = mesh->GetTriangleCount();
  state.counters["triangles"] = triangles;
  state.counters["triangles/s"] = benchmark::Counter(triangles, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = pool->GetThreadCount();
}

// OpenVDB's dense fill of the same box at the same step: the hand-written field row by
// row into a dense array, then copyFromDense into a float tree. range(0): threads (0: all).
void BM_OpenVDBDenseFill(benchmark::State& state) {
  openvdb::initialize();
  const double lo = -(kHalfSide + kStep);  // RenderBox()'s corner
  const int n = static_cast<int>(std::lround(-2.0 * lo / kStep)) + 1;
  const GyroidSheetBox field;
  const int threads = static_cast<int>(state.range(0));
  tbb::task_arena arena(threads > 0 ? threads : tbb::task_arena::automatic);
  double voxels = 0.0;
  for (auto _ : state) {
    arena.execute([&] {
      openvdb::tools::Dense<float, openvdb::tools::LayoutXYZ> dense(openvdb::CoordBBox(0, 0, 0, n - 1, n - 1, n - 1));
      float* data = dense.data();
      tbb::parallel_for(tbb::blocked_range<int>(0, n * n), [&](const tbb::blocked_range<int>& r) {
        std::vector<float> xyz(3 * static_cast<size_t>(n));
        for (int row = r.begin(); row != r.end(); ++row) {
          const int i = row / n, j = row % n;  // x-major: z runs fastest
          for (int k = 0; k < n; ++k) {
            xyz[3 * k] = static_cast<float>(lo + i * kStep);
            xyz[3 * k + 1] = static_cast<float>(lo + j * kStep);
            xyz[3 * k + 2] = static_cast<float>(lo + k * kStep);
          }
          field.EvaluateBlock(xyz.data(), static_cast<size_t>(n), data + static_cast<size_t>(row) * n);
        }
      });
      auto grid = openvdb::FloatGrid::create(static_cast<float>(SF::ScalarGrid::kFarValue));
      openvdb::tools::copyFromDense(dense, grid->tree(), 0.0f);
      benchmark::DoNotOptimize(grid->tree().activeVoxelCount());
    });
    voxels = static_cast<double>(n) * n * n;
  }
  state.counters["voxels"] = voxels;
  state.counters["voxels/s"] = benchmark::Counter(voxels, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OpenVDBDenseFill)->ArgNames({"threads"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"sparse", "threads", "graph"});
  for (int graph : {0, 1})
    for (int sparse : {0, 1})
      for (int threads : {1, 0}) b->Args({sparse, threads, graph});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

BENCHMARK(BM_Render)->Apply(Cases);
BENCHMARK(BM_Mesh)->Apply(Cases);

}  // namespace

BENCHMARK_MAIN();

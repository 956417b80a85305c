// The stages after rendering, each beside its peer on the same input in the same run:
// meshing a dense grid of a gyroid sheet (period 5, wall 0.5) with the closedness check
// (the mesher's report) against OpenVDB's volumeToMesh; decimation within a distance tolerance against
// meshoptimizer's simplifier (one thread for the peer; the result's closedness and its
// sampled distance to the input as counters), and by tiles as the tiled road runs it; the orientation of closed soups (the meshed
// sheet, and thousands of nested balls) against a plain signed-volume loop; the STL
// writer against a plain loop. The end-to-end case runs the library's road (TPMS
// operator, explicit-poly-body operator with a decimation tolerance) and reports the peak
// resident memory (getrusage).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <array>
#include <atomic>
#include <chrono>
#include <iostream>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <meshoptimizer.h>
#include <openvdb/tools/VolumeToMesh.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_reduce.h>
#include "DebugChrono.h"
#include "PolyBodyHelpers.h"
#include "ScalarGridFloatVec.h"
#include "ZelBuildExplicitPolyBodyTopOper.h"
#include "ZelCells.h"
#include "ZelCreateTPMSLimits.h"
#include "ZelCreateTPMSTopOper.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelMathConstants.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelPolyMeshSimplifier.h"
#include "ZelPolyMeshWriters.h"
#include "ZelPolyOrientation.h"
#include "ZelPolyPieces.h"
#include "BenchNestedBalls.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"
#include "ZelTriangleDistanceTree.h"
#include "ZelVDBIsoSurface.h"
#include "../tests/PlatformPolyhedral/ZelTileCutTestSupport.h"

namespace {

constexpr double kPeriod = 5.0, kWall = 0.5;

// The sheet |g| / w - t / 2 cut by the box [0, side]^3, on a grid one voxel beyond it.
std::unique_ptr<SF::ScalarGridFloatVec> SheetGrid(double iSide, double iStep) {
  auto grid = std::make_unique<SF::ScalarGridFloatVec>();
  const ZelMathBox box(-0.5 * iStep, iSide + 0.5 * iStep, -0.5 * iStep, iSide + 0.5 * iStep, -0.5 * iStep,
                       iSide + 0.5 * iStep);
  SF::PolyBodyHelpers::GridFromBox(box, iStep, 0.0, *grid);
  SF::PolyBodyHelpers::ResizeGridScalarField(*grid);
  const int* n = grid->GetCounts();
  const ZelMathPoint o = grid->GetOrigin();
  const double w = 2.0 * ZelPI / kPeriod;
  std::vector<float>& values = grid->Values();
  tbb::parallel_for(0, n[2], [&](int k) {
    for (int j = 0; j < n[1]; ++j)
      for (int i = 0; i < n[0]; ++i) {
        const double x = o.x + i * iStep, y = o.y + j * iStep, z = o.z + k * iStep;
        const double g = std::sin(w * x) * std::cos(w * y) + std::sin(w * y) * std::cos(w * z) +
                         std::sin(w * z) * std::cos(w * x);
        const double sheet = std::abs(g) / w - 0.5 * kWall;
        const double outside = std::max({-x, x - iSide, -y, y - iSide, -z, z - iSide});
        values[(static_cast<size_t>(k) * n[1] + j) * n[0] + i] = static_cast<float>(std::max(sheet, outside));
      }
  });
  return grid;
}

nox::SharedPtr<ZelIPolyMesh> NewMesh() { return nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New(0, false, false)); }

nox::SharedPtr<ZelIPolyMesh> SheetMesh(double iSide, double iStep) {
  const auto grid = SheetGrid(iSide, iStep);
  auto mesh = NewMesh();
  SF::PolyBodyHelpers::MeshFromScalarGrid(nullptr, ZelTolerance(), 0.0, *grid, *mesh, 0.0);
  return mesh;
}

// One mesh per size for the decimation and writer cases (built once).
const ZelIPolyMesh& CachedMesh() {
  static const nox::SharedPtr<ZelIPolyMesh> mesh = SheetMesh(20.0, 0.1);
  return *mesh;
}

std::unique_ptr<tbb::global_control> Threads(int64_t iThreads) {
  if (iThreads <= 0) return nullptr;
  return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                static_cast<size_t>(iThreads));
}

// Largest distance to iTo of points spread over every seventh triangle of iFrom (a corner,
// the centre, the middles of the edges), by nearest search.
double SampledDistance(const std::vector<ZelMathPoint>& iFromPoints, const std::vector<ZelIPolyMesh::Triangle>& iFrom,
                       const std::vector<ZelMathPoint>& iToPoints, const std::vector<ZelIPolyMesh::Triangle>& iTo) {
  std::vector<ZelTriangleDistanceTree::Triangle> triangles;
  triangles.reserve(iTo.size());
  for (const auto& t : iTo)
    triangles.push_back({static_cast<uint32_t>(t[0]), static_cast<uint32_t>(t[1]), static_cast<uint32_t>(t[2])});
  const ZelTriangleDistanceTree tree(iToPoints, std::move(triangles));
  std::vector<ZelMathPoint> samples;
  for (size_t t = 0; t < iFrom.size(); t += 7) {
    const ZelMathVector a = iFromPoints[iFrom[t][0]].AsVector(), b = iFromPoints[iFrom[t][1]].AsVector(),
                        c = iFromPoints[iFrom[t][2]].AsVector();
    // The corner, the centre and the middles of the edges.
    for (const ZelMathVector& s : {a, (a + b + c) / 3.0, (a + b) / 2.0, (b + c) / 2.0, (c + a) / 2.0})
      samples.emplace_back(s.x, s.y, s.z);
  }
  std::vector<double> d;
  tree.SignedDistances(samples, d);
  double worst = 0.0;
  for (double v : d) worst = std::max(worst, std::abs(v));
  return worst;
}

bool Closed(const std::vector<ZelIPolyMesh::Triangle>& iTriangles, int iPoints) {
  ZelPolyMeshCheckReport report;
  return ZelPolyMeshChecker::Run(iTriangles, iPoints, report) == S_OK && report.IsClosed();
}

// range(0): threads (0: all).
void BM_MeshAndCheck_Ours(benchmark::State& state) {
  const auto threads = Threads(state.range(0));
  const auto grid = SheetGrid(20.0, 0.05);
  auto mesh = NewMesh();
  bool closed = false;
  for (auto _ : state) {
    ZelPolyMeshCheckReport report;
    SF::PolyBodyHelpers::MeshFromScalarGrid(nullptr, ZelTolerance(), 0.0, *grid, *mesh, 0.0, &report);
    closed = report.IsClosed();
  }
  const double triangles = mesh->GetTriangleCount();
  state.counters["triangles"] = triangles;
  state.counters["triangles/s"] = benchmark::Counter(triangles, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["closed"] = closed;
}

void BM_MeshAndCheck_VolumeToMesh(benchmark::State& state) {
  const auto threads = Threads(state.range(0));
  const auto grid = SheetGrid(20.0, 0.05);
  openvdb::initialize();
  openvdb::FloatGrid::Ptr vdb;
  qeo::geometry::BuildVDBFromDense(grid->Values().data(), grid->GetCounts(), grid->GetStep(), grid->GetOrigin(), 0.0f,
                                   SF::ScalarGrid::kFarValue, nullptr, vdb);
  std::vector<openvdb::Vec3s> points;
  std::vector<openvdb::Vec3I> triangles;
  std::vector<openvdb::Vec4I> quads;
  for (auto _ : state) openvdb::tools::volumeToMesh(*vdb, points, triangles, quads, 0.0, 0.0, false);
  const double count = static_cast<double>(triangles.size() + 2 * quads.size());
  state.counters["triangles"] = count;
  state.counters["triangles/s"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}

// range(0): threads (0: all); range(1): tolerance in micrometres.
void BM_Decimate_Ours(benchmark::State& state) {
  const auto threads = Threads(state.range(0));
  const ZelIPolyMesh& input = CachedMesh();
  const double tolerance = 1e-3 * static_cast<double>(state.range(1));
  auto mesh = NewMesh();
  for (auto _ : state) {
    state.PauseTiming();
    mesh->SetGeometry(input.GetPoints(), input.GetTriangles());
    state.ResumeTiming();
    if (ZelPolyMeshSimplifier::Run(*mesh, tolerance) < 0) state.SkipWithError("decimation");
  }
  state.counters["in"] = input.GetTriangleCount();
  state.counters["out"] = mesh->GetTriangleCount();
  state.counters["in/s"] = benchmark::Counter(input.GetTriangleCount(), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["closed"] = Closed(mesh->GetTriangles(), mesh->GetVertexCount());
  state.counters["distance"] = std::max(
      SampledDistance(input.GetPoints(), input.GetTriangles(), mesh->GetPoints(), mesh->GetTriangles()),
      SampledDistance(mesh->GetPoints(), mesh->GetTriangles(), input.GetPoints(), input.GetTriangles()));
}

// The tiled road's decimation: every tile on its own (all at once), the kept triangles
// merged, then the seams; beside BM_Decimate_Ours on the same mesh. The cut is the mesher's
// part and is made outside the timed loop. range(0): threads (0: all); range(1): tolerance in
// micrometres; range(2): tile side in tenths of a millimetre.
void BM_Decimate_OursByTiles(benchmark::State& state) {
  const auto threads = Threads(state.range(0));
  const ZelIPolyMesh& input = CachedMesh();
  const double tolerance = 1e-3 * static_cast<double>(state.range(1));
  std::array<double, 3> low = {input.GetPoints().front().x, input.GetPoints().front().y, input.GetPoints().front().z};
  for (const ZelMathPoint& p : input.GetPoints()) low = {std::min(low[0], p.x), std::min(low[1], p.y), std::min(low[2], p.z)};
  const zel_tile_cut::TileCut cut =
      zel_tile_cut::CutIntoTiles(input.GetPoints(), input.GetTriangles(), low, 0.1 * static_cast<double>(state.range(2)));
  std::vector<std::vector<ZelIPolyMesh::Triangle>> kept(cut.tiles.size());
  std::vector<std::vector<float>> bounds(cut.tiles.size());
  std::vector<ZelIPolyMesh::Triangle> merged;
  std::vector<float> mergedBounds;
  size_t afterTiles = 0;
  double tileSeconds = 0.0, seamSeconds = 0.0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t k = 0; k < cut.tiles.size(); ++k) kept[k] = cut.tiles[k].triangles;
    state.ResumeTiming();
    const auto start = Clock::now();
    std::atomic<bool> failed{false};
    tbb::parallel_for(size_t(0), cut.tiles.size(), [&](size_t k) {
      if (ZelPolyMeshSimplifier::DecimateTile(cut.tiles[k].points, cut.tiles[k].locked, kept[k], bounds[k], tolerance) != S_OK)
        failed = true;
    });
    if (failed) state.SkipWithError("tile");
    std::vector<size_t> at(cut.tiles.size() + 1, 0);
    for (size_t k = 0; k < cut.tiles.size(); ++k) at[k + 1] = at[k] + kept[k].size();
    merged.resize(at.back());
    mergedBounds.resize(at.back());
    tbb::parallel_for(size_t(0), cut.tiles.size(), [&](size_t k) {
      for (size_t t = 0; t < kept[k].size(); ++t) {
        for (size_t c = 0; c < 3; ++c)
          merged[at[k] + t][c] = cut.tiles[k].global[static_cast<size_t>(kept[k][t][c])];
        mergedBounds[at[k] + t] = bounds[k][t];
      }
    });
    afterTiles = merged.size();
    const auto seams = Clock::now();
    tileSeconds += std::chrono::duration<double>(seams - start).count();
    if (ZelPolyMeshSimplifier::DecimateSeams(cut.points, merged, mergedBounds, cut.locked, cut.low, cut.side, tolerance) != S_OK)
      state.SkipWithError("seams");
    seamSeconds += std::chrono::duration<double>(Clock::now() - seams).count();
  }
  std::vector<ZelMathPoint> points(cut.points.size());
  for (size_t i = 0; i < points.size(); ++i) points[i] = ZelMathPoint(cut.points[i][0], cut.points[i][1], cut.points[i][2]);
  state.counters["in"] = input.GetTriangleCount();
  state.counters["tiles"] = static_cast<double>(cut.tiles.size());
  state.counters["after_tiles"] = static_cast<double>(afterTiles);
  // Wall seconds an iteration of the tiles with the merge, and of the seams.
  state.counters["tiles_s"] = tileSeconds / static_cast<double>(state.iterations());
  state.counters["seams_s"] = seamSeconds / static_cast<double>(state.iterations());
  state.counters["out"] = static_cast<double>(merged.size());
  state.counters["in/s"] = benchmark::Counter(input.GetTriangleCount(), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["closed"] = Closed(merged, static_cast<int>(points.size()));
  // Against the input in single precision, the surface the tiles were given.
  state.counters["distance"] = std::max(SampledDistance(points, input.GetTriangles(), points, merged),
                                        SampledDistance(points, merged, points, input.GetTriangles()));
}

void BM_Decimate_Meshoptimizer(benchmark::State& state) {
  const auto threads = Threads(1);
  const ZelIPolyMesh& input = CachedMesh();
  const double tolerance = 1e-3 * static_cast<double>(state.range(1));
  std::vector<float> positions;
  for (const ZelMathPoint& p : input.GetPoints()) positions.insert(positions.end(), {float(p.x), float(p.y), float(p.z)});
  std::vector<unsigned> indices;
  for (const auto& t : input.GetTriangles()) indices.insert(indices.end(), {unsigned(t[0]), unsigned(t[1]), unsigned(t[2])});
  const size_t n = input.GetPoints().size();
  std::vector<unsigned> out(indices.size());
  size_t count = 0;
  for (auto _ : state) {
    const float scale = meshopt_simplifyScale(positions.data(), n, 3 * sizeof(float));
    count = meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(), n, 3 * sizeof(float), 0,
                             static_cast<float>(tolerance / scale), 0, nullptr);
  }
  std::vector<ZelIPolyMesh::Triangle> result;
  for (size_t i = 0; i + 2 < count; i += 3) result.push_back({int(out[i]), int(out[i + 1]), int(out[i + 2])});
  state.counters["in"] = input.GetTriangleCount();
  state.counters["out"] = static_cast<double>(result.size());
  state.counters["in/s"] = benchmark::Counter(input.GetTriangleCount(), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["closed"] = Closed(result, static_cast<int>(n));
  state.counters["distance"] =
      std::max(SampledDistance(input.GetPoints(), input.GetTriangles(), input.GetPoints(), result),
               SampledDistance(input.GetPoints(), result, input.GetPoints(), input.GetTriangles()));
}

void BM_WriteStl_Ours(benchmark::State& state) {
  const ZelIPolyMesh& mesh = CachedMesh();
  const std::string path = "/tmp/zel-bench-" + std::to_string(::getpid()) + ".stl";
  for (auto _ : state)
    if (ZelPolyMeshWriters::WriteStl(path, mesh) != S_OK) state.SkipWithError("write");
  std::remove(path.c_str());
  state.counters["triangles/s"] = benchmark::Counter(mesh.GetTriangleCount(), benchmark::Counter::kIsIterationInvariantRate);
}

// The peer: one thread formats every record into a buffer and writes it.
void BM_WriteStl_PlainLoop(benchmark::State& state) {
  const ZelIPolyMesh& mesh = CachedMesh();
  const std::string path = "/tmp/zel-bench-plain-" + std::to_string(::getpid()) + ".stl";
  for (auto _ : state) {
    std::vector<char> bytes(84 + 50 * static_cast<size_t>(mesh.GetTriangleCount()), 0);
    const uint32_t n = static_cast<uint32_t>(mesh.GetTriangleCount());
    std::memcpy(bytes.data() + 80, &n, 4);
    char* at = bytes.data() + 84;
    const auto& p = mesh.GetPoints();
    for (const auto& t : mesh.GetTriangles()) {
      const ZelMathVector u = p[t[1]] - p[t[0]], v = p[t[2]] - p[t[0]];
      ZelMathVector nrm = u.Cross(v);
      const double len = nrm.Norm();
      if (len > 0) nrm = nrm / len;
      float record[12] = {float(nrm.x), float(nrm.y), float(nrm.z)};
      for (int k = 0; k < 3; ++k) {
        record[3 + 3 * k] = float(p[t[k]].x);
        record[4 + 3 * k] = float(p[t[k]].y);
        record[5 + 3 * k] = float(p[t[k]].z);
      }
      std::memcpy(at, record, 48);
      at += 50;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) state.SkipWithError("write");
    if (f) std::fclose(f);
  }
  std::remove(path.c_str());
  state.counters["triangles/s"] = benchmark::Counter(mesh.GetTriangleCount(), benchmark::Counter::kIsIterationInvariantRate);
}

// Wall and process CPU seconds of the steps the operators time (their step timers), in
// the order they close; nested steps come before the step that holds them.
class StageTable {
 public:
  StageTable()
      : _listen([this](const std::string& iLabel, const std::string& iStep, double iSeconds) {
          const double cpu = Cpu();
          const size_t depth = Depth(iLabel);
          _rows.push_back({Short(iLabel) + ": " + iStep, iSeconds, cpu - _cpuAt[depth]});
          // A closed outer step starts the inner steps of the next one too.
          for (size_t d = depth; d < 2; ++d) _cpuAt[d] = cpu;
        }) {
    Mark();
  }
  // Starts the CPU count of the next step of every level.
  void Mark() {
    const double cpu = Cpu();
    for (auto& c : _cpuAt) c = cpu;
  }
  void Add(const std::string& iName, double iWall, double iCpu) { _rows.push_back({iName, iWall, iCpu}); }
  void Print(std::ostream& oOut, const std::string& iTitle) const {
    double load[3] = {0, 0, 0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
      if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
      std::fclose(f);
    }
    char line[256];
    std::snprintf(line, sizeof line, "%s (load %.1f %.1f %.1f)\n", iTitle.c_str(), load[0], load[1], load[2]);
    oOut << line;
    for (const Row& r : _rows) {
      std::snprintf(line, sizeof line, "  %-78s %8.3f s wall %8.3f s CPU\n", r.name.c_str(), r.wall, r.cpu);
      oOut << line;
    }
  }
  static double Cpu() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  }

 private:
  struct Row {
    std::string name;
    double wall, cpu;
  };
  // The step timer of the whole run is level 0, the ones it calls level 1.
  static size_t Depth(const std::string& iLabel) { return iLabel.find("::Run") != std::string::npos ? 0 : 1; }
  static std::string Short(const std::string& iLabel) {
    const size_t at = iLabel.rfind("::");
    return at == std::string::npos ? iLabel : iLabel.substr(at + 2);
  }
  lattice::helpers::DebugChrono::Listen _listen;
  std::vector<Row> _rows;
  double _cpuAt[2] = {0, 0};
};

// The orientation cases: 0 the meshed sheet of the meshing case (its pieces: the sheet
// and the bits the box cuts off), 1 a hollow box holding 15^3 balls, each a cavity around
// a smaller ball (6751 nested pieces, every piece given facing out).
const Soup& OrientCase(int64_t iCase) {
  if (iCase != 0) {
    static const Soup nested = NestedBalls(15);
    return nested;
  }
  static const Soup sheet = [] {
    const auto mesh = SheetMesh(20.0, 0.05);
    Soup soup{mesh->GetPoints(), mesh->GetTriangles(), 0};
    std::vector<int> piece;
    soup.pieces = static_cast<size_t>(ZelPolyPieces::OfTriangles(soup.points.size(), soup.triangles, piece));
    return soup;
  }();
  return sheet;
}

// range(0): the case; range(1): threads (0: all).
void BM_Orient_Ours(benchmark::State& state) {
  const Soup& soup = OrientCase(state.range(0));
  const auto threads = Threads(state.range(1));
  std::vector<ZelIPolyMesh::Triangle> triangles;
  bool oriented = false;
  for (auto _ : state) {
    state.PauseTiming();
    triangles = soup.triangles;
    state.ResumeTiming();
    oriented = ZelOrientClosedSoupOutward(soup.points, triangles);
  }
  double volume = 0.0;
  for (const auto& t : triangles)
    volume += soup.points[t[0]].AsVector().Dot(soup.points[t[1]].AsVector().Cross(soup.points[t[2]].AsVector())) / 6.0;
  state.counters["triangles"] = static_cast<double>(triangles.size());
  state.counters["pieces"] = static_cast<double>(soup.pieces);
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(triangles.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["oriented"] = oriented;
  state.counters["volume"] = volume;
}

// The peer: a plain loop that sums the signed volume over every triangle on the same
// threads, the least a decision by the sign of a volume costs.
void BM_Orient_VolumeLoop(benchmark::State& state) {
  const Soup& soup = OrientCase(state.range(0));
  const auto threads = Threads(state.range(1));
  const auto& p = soup.points;
  const auto& t = soup.triangles;
  double volume = 0.0;
  for (auto _ : state) {
    volume = tbb::parallel_reduce(
        tbb::blocked_range<size_t>(0, t.size(), 16384), 0.0,
        [&](const tbb::blocked_range<size_t>& r, double v) {
          for (size_t i = r.begin(); i != r.end(); ++i)
            v += p[t[i][0]].AsVector().Dot(p[t[i][1]].AsVector().Cross(p[t[i][2]].AsVector()));
          return v;
        },
        [](double a, double b) { return a + b; });
    benchmark::DoNotOptimize(volume);
  }
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(t.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// range(0): side of the box (mm); the voxel is the converter's own.
void BM_EndToEnd_LibraryRoad(benchmark::State& state) {
  const double side = static_cast<double>(state.range(0));
  // The limits read their switches when the library loads: read them again.
  ::setenv("FIX_TREE_DEPTH_TO_", "10", 0);
  ZelCreateTPMSLimits::ReloadSwitchesForTest();
  double triangles = 0.0, volume = 0.0, step = 0.0;
  bool closed = false;
  for (auto _ : state) try {
    ZelGeoFactory factory;
    ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, side, 0, side, 0, side));
    ZelListPtrZelVolume volumes;
    body->GetVolumes(volumes);
    ZelTopData topData;
    StageTable stages;
    const double startCpu = StageTable::Cpu();
    const auto tpmsStart = std::chrono::steady_clock::now();
    std::unique_ptr<ZelCreateTPMSTopOper> tpms(ZelCreateCreateTPMSTopOper(&factory, &topData, body));
    tpms->SetVolume(volumes[1]);
    tpms->SetTPMSType(ZelTPMSTypeGyroid);
    tpms->SetPatternLength(kPeriod);
    tpms->SetThickness(kWall);
    if (tpms->Run() != 0 || !tpms->GetResult()) {
      state.SkipWithError("tpms");
      break;
    }
    stages.Add("TPMS operator",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - tpmsStart).count(),
               StageTable::Cpu() - startCpu);
    stages.Mark();
    const auto opStart = std::chrono::steady_clock::now();
    const double opCpu = StageTable::Cpu();
    std::unique_ptr<ZelBuildExplicitPolyBodyTopOper> op(
        ZelCreateBuildExplicitPolyBodyTopOper(&factory, &topData, tpms->GetResult()));
    op->SetDecimationTolerance(0.01);
    if (op->Run() != 0 || !op->GetResult()) {
      state.SkipWithError("explicit");
      break;
    }
    stages.Add("explicit-poly-body operator, whole",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - opStart).count(),
               StageTable::Cpu() - opCpu);
    stages.Print(std::cerr, "stages of the library road at " + std::to_string(static_cast<int>(side)) + " mm");
    ZelListPtrZelVolume out;
    op->GetResult()->GetVolumes(out);
    volume = out.Size() == 1 ? out[1]->ComputeVolume() : 0.0;
    step = op->GetDiscretizationStep();
    closed = out.Size() == 1 && out[1]->IsClosed();
    ZelListPtrZelCell faces;
    op->GetResult()->GetCells(faces, 2);
    triangles = 0.0;
    for (ZelCell* c : faces)
      if (c->IsATypeOf(ZelFaceType)) triangles += static_cast<double>(static_cast<ZelFace*>(c)->GetTriangles().size());
  } catch (ZelError* error) {
    error->Flush();
    state.SkipWithError("the operators threw");
    break;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peakGB"] = static_cast<double>(usage.ru_maxrss) / (1024.0 * 1024.0);
  state.counters["triangles"] = triangles;
  state.counters["volume"] = volume;
  state.counters["closed"] = closed;
  state.counters["voxel"] = step;
}

void ThreadCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"threads"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}
void OrientCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"case", "threads"});
  for (int c : {0, 1}) b->Args({c, 1})->Args({c, 0});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}
void DecimationCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"threads", "tol_um"});
  for (int tol : {10, 20}) b->Args({1, tol})->Args({0, tol});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}
void TiledDecimationCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"threads", "tol_um", "tile_dmm"});
  for (int tol : {10, 20})
    for (int side : {32, 48}) b->Args({1, tol, side})->Args({0, tol, side});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

BENCHMARK(BM_MeshAndCheck_Ours)->Apply(ThreadCases);
BENCHMARK(BM_MeshAndCheck_VolumeToMesh)->Apply(ThreadCases);
BENCHMARK(BM_Decimate_Ours)->Apply(DecimationCases);
BENCHMARK(BM_Decimate_OursByTiles)->Apply(TiledDecimationCases);
BENCHMARK(BM_Decimate_Meshoptimizer)->ArgNames({"threads", "tol_um"})->Args({1, 10})->Args({1, 20})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Orient_Ours)->Apply(OrientCases);
BENCHMARK(BM_Orient_VolumeLoop)->Apply(OrientCases);
BENCHMARK(BM_WriteStl_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WriteStl_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_EndToEnd_LibraryRoad)->ArgNames({"side_mm"})->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

#include "ZelPolyMeshSimplifier.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>
#include <meshoptimizer.h>
#include "ZelPolyBars.h"
#include "ZelPolyMeshChecker.h"
#include "ZelTriangleDistanceTree.h"

namespace {

using Triangle = ZelIPolyMesh::Triangle;

constexpr int kMaxMendPasses = 6;
// The simplifier's error is a quadric estimate of the distance to the input: it is
// asked for a share of the tolerance, and the true distance of the input points to
// the result is measured; a result beyond the tolerance is made again with half the
// share.
constexpr double kErrorShare = 0.25;
constexpr int kMaxShareHalvings = 3;

// Raw triangles around each point (compressed rows).
struct PointTriangles {
  std::vector<uint32_t> start, triangles;
  PointTriangles(const std::vector<Triangle>& iTriangles, size_t iPointCount) : start(iPointCount + 1, 0) {
    for (const auto& t : iTriangles)
      for (int v : t) ++start[static_cast<size_t>(v) + 1];
    for (size_t v = 0; v < iPointCount; ++v) start[v + 1] += start[v];
    triangles.resize(start[iPointCount]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t t = 0; t < iTriangles.size(); ++t)
      for (int v : iTriangles[t]) triangles[fill[static_cast<size_t>(v)]++] = static_cast<uint32_t>(t);
  }
};

// Freezes the raw triangles within two rings of the points of every irregular bar.
void FreezeAround(const std::vector<ZelPolyBar>& iBars, const std::vector<Triangle>& iRaw,
                  const PointTriangles& iAdjacency, std::vector<char>& ioFrozen) {
  std::vector<int> seeds;
  for (const ZelPolyBar& bar : iBars) {
    if (bar.IsRegular()) continue;
    seeds.push_back(bar.low);
    seeds.push_back(bar.high);
  }
  for (int ring = 0; ring < 2; ++ring) {
    std::vector<int> next;
    for (int v : seeds) {
      const size_t row = static_cast<size_t>(v);
      for (uint32_t i = iAdjacency.start[row]; i < iAdjacency.start[row + 1]; ++i) {
        const uint32_t t = iAdjacency.triangles[i];
        if (ring == 1 && ioFrozen[t]) continue;
        ioFrozen[t] = 1;
        for (int w : iRaw[t]) next.push_back(w);
      }
    }
    seeds.swap(next);
  }
}

bool IsRegular(const std::vector<Triangle>& iTriangles, int iPointCount, ZelPolyBars& oBars) {
  if (ZelFailed(ZelPolyBarsExtractor::Run(iTriangles, iPointCount, oBars))) return false;
  for (const auto& t : iTriangles)
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) return false;
  for (const ZelPolyBar& bar : oBars.GetBars())
    if (!bar.IsRegular()) return false;
  return !iTriangles.empty();
}

// Largest distance from the input points to the surface of the result.
double DeviationFrom(const std::vector<ZelMathPoint>& iPoints, const std::vector<Triangle>& iResult) {
  std::vector<ZelTriangleDistanceTree::Triangle> triangles(iResult.size());
  for (size_t t = 0; t < iResult.size(); ++t)
    triangles[t] = {static_cast<uint32_t>(iResult[t][0]), static_cast<uint32_t>(iResult[t][1]),
                    static_cast<uint32_t>(iResult[t][2])};
  const ZelTriangleDistanceTree tree(iPoints, std::move(triangles));
  std::vector<double> distances;
  tree.SignedDistances(iPoints, distances);
  double worst = 0.0;
  for (double d : distances) worst = std::max(worst, std::abs(d));
  return worst;
}

}  // namespace

HRESULT ZelPolyMeshSimplifier::Run(ZelIPolyMesh& ioMesh, double iChordalTolerance, ZelPolyMeshSimplifyReport* oReport) {
  ZelPolyMeshSimplifyReport report;
  report.inputTriangleCount = report.outputTriangleCount = ioMesh.GetTriangleCount();
  auto finish = [&](HRESULT hr) {
    if (oReport) *oReport = report;
    return hr;
  };
  if (!(iChordalTolerance > 0.0) || !std::isfinite(iChordalTolerance)) {
    ZEL_DIAG_NOT_SATISFIED(iChordalTolerance > 0.0);
    return finish(E_INVALIDARG);
  }
  ZelPolyMeshCheckReport check;
  if (HRESULT hr = ZelPolyMeshChecker::Run(ioMesh, check); ZelFailed(hr)) return finish(hr);
  if (!check.IsClosed()) {
    ZEL_DIAG_WARNING("the mesh is not closed: it is left as it is");
    report.keptInput = true;
    return finish(kUnchanged);
  }
  const std::vector<ZelMathPoint>& points = ioMesh.GetPoints();
  const std::vector<Triangle>& raw = ioMesh.GetTriangles();
  const size_t pointCount = points.size();
  std::vector<float> positions(3 * pointCount);
  for (size_t i = 0; i < pointCount; ++i) {
    positions[3 * i] = static_cast<float>(points[i].x);
    positions[3 * i + 1] = static_cast<float>(points[i].y);
    positions[3 * i + 2] = static_cast<float>(points[i].z);
  }
  const float scale = meshopt_simplifyScale(positions.data(), pointCount, 3 * sizeof(float));

  PointTriangles adjacency(raw, pointCount);
  std::vector<Triangle> result;
  bool settled = false;
  double share = kErrorShare;
  for (int halving = 0; halving <= kMaxShareHalvings && !settled; ++halving, share *= 0.5) {
    const float targetError = scale > 0.0f ? static_cast<float>(share * iChordalTolerance / scale) : 0.0f;
    std::vector<char> frozen(raw.size(), 0);
    bool regular = false;
    for (int pass = 0; pass <= kMaxMendPasses && !regular; ++pass) {
      std::vector<unsigned int> input;
      input.reserve(3 * raw.size());
      result.clear();
      for (size_t t = 0; t < raw.size(); ++t) {
        if (frozen[t]) result.push_back(raw[t]);
        else for (int v : raw[t]) input.push_back(static_cast<unsigned int>(v));
      }
      std::vector<unsigned int> output(input.size());
      float error = 0.0f;
      const size_t count = input.empty() ? 0
                                         : meshopt_simplify(output.data(), input.data(), input.size(),
                                                            positions.data(), pointCount, 3 * sizeof(float), 0,
                                                            targetError, meshopt_SimplifyLockBorder, &error);
      for (size_t i = 0; i + 2 < count; i += 3)
        result.push_back(
            {static_cast<int>(output[i]), static_cast<int>(output[i + 1]), static_cast<int>(output[i + 2])});
      ZelPolyBars bars;
      regular = IsRegular(result, static_cast<int>(pointCount), bars);
      if (!regular) {
        ++report.mendPassCount;
        FreezeAround(bars.GetBars(), raw, adjacency, frozen);
      }
    }
    settled = regular && DeviationFrom(points, result) <= iChordalTolerance;
  }
  if (!settled) {
    ZEL_DIAG_INFO("no closed simplification within the tolerance: the mesh is left as it is");
    report.keptInput = true;
    return finish(kUnchanged);
  }
  // Keep only the points still in use, in their old order.
  std::vector<int> remap(pointCount, -1);
  for (const auto& t : result)
    for (int v : t) remap[static_cast<size_t>(v)] = 0;
  std::vector<ZelMathPoint> kept;
  for (size_t v = 0; v < pointCount; ++v)
    if (remap[v] == 0) {
      remap[v] = static_cast<int>(kept.size());
      kept.push_back(points[v]);
    }
  for (auto& t : result)
    for (int& v : t) v = remap[static_cast<size_t>(v)];
  report.outputTriangleCount = static_cast<int>(result.size());
  ioMesh.SetGeometry(std::move(kept), std::move(result));
  return finish(S_OK);
}

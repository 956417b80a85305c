#include "ZelPolyMeshSimplifier.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <atomic>
#include <vector>
#include <meshoptimizer.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include "ZelMathBox.h"
#include "ZelPolyBars.h"
#include "ZelPolyMeshChecker.h"
#include "ZelTriangleDistanceTree.h"

namespace {

using Triangle = ZelIPolyMesh::Triangle;

constexpr int kMaxMendPasses = 3;
// The simplifier's error is a quadric estimate of the distance to the input: it is asked
// for a share of the tolerance, and the true distance between the patch and its result is
// measured both ways; a result beyond the tolerance is made again with half the share,
// and a patch that never fits stays as it is.
constexpr double kErrorShare = 0.5;
constexpr int kMaxShareHalvings = 3;
// Patches of about this many triangles are simplified on their own, their borders locked.
constexpr size_t kPatchTriangles = 24000;

// One patch of a closed mesh over its own points.
struct Patch {
  std::vector<int> global;            // local point -> mesh point
  std::vector<float> positions;       // 3 per local point
  std::vector<Triangle> triangles;    // local
  std::vector<uint64_t> border;       // directed bars with one triangle: (from << 32) | to
};

uint64_t Directed(int a, int b) { return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b); }

// Directed bars of the triangles that have no opposite run, sorted.
std::vector<uint64_t> BorderOf(const std::vector<Triangle>& iTriangles) {
  std::vector<uint64_t> runs;
  runs.reserve(3 * iTriangles.size());
  for (const Triangle& t : iTriangles)
    for (int k = 0; k < 3; ++k) runs.push_back(Directed(t[k], t[(k + 1) % 3]));
  std::sort(runs.begin(), runs.end());
  std::vector<uint64_t> border;
  for (size_t i = 0; i < runs.size(); ++i) {
    const uint64_t opposite = (runs[i] << 32) | (runs[i] >> 32);
    if (!std::binary_search(runs.begin(), runs.end(), opposite)) border.push_back(runs[i]);
  }
  return border;
}

Patch MakePatch(const std::vector<ZelMathPoint>& iPoints, const std::vector<Triangle>& iTriangles) {
  Patch patch;
  for (const Triangle& t : iTriangles) patch.global.insert(patch.global.end(), t.begin(), t.end());
  std::sort(patch.global.begin(), patch.global.end());
  patch.global.erase(std::unique(patch.global.begin(), patch.global.end()), patch.global.end());
  auto local = [&](int v) {
    return static_cast<int>(std::lower_bound(patch.global.begin(), patch.global.end(), v) - patch.global.begin());
  };
  patch.triangles.reserve(iTriangles.size());
  for (const Triangle& t : iTriangles) patch.triangles.push_back({local(t[0]), local(t[1]), local(t[2])});
  patch.positions.resize(3 * patch.global.size());
  for (size_t i = 0; i < patch.global.size(); ++i) {
    const ZelMathPoint& p = iPoints[static_cast<size_t>(patch.global[i])];
    patch.positions[3 * i] = static_cast<float>(p.x);
    patch.positions[3 * i + 1] = static_cast<float>(p.y);
    patch.positions[3 * i + 2] = static_cast<float>(p.z);
  }
  patch.border = BorderOf(patch.triangles);
  return patch;
}

// The bars of a result that keep it from replacing its patch: bars inside that are not
// regular, and border bars lost or added. Empty when it fits, with the same Euler
// characteristic as the patch.
std::vector<ZelPolyBar> Misfits(const Patch& iPatch, const std::vector<Triangle>& iResult, int iPatchEuler,
                                bool& oFits) {
  oFits = false;
  std::vector<ZelPolyBar> bad;
  ZelPolyBars bars;
  const int n = static_cast<int>(iPatch.global.size());
  if (iResult.empty() || ZelFailed(ZelPolyBarsExtractor::Run(iResult, n, bars))) return bad;
  for (const Triangle& t : iResult)
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) return bad;
  for (const ZelPolyBar& bar : bars.GetBars()) {
    if (bar.IsRegular()) continue;
    if (bar.GetTriangleCount() == 1) {
      const uint64_t run = bar.forward ? Directed(bar.low, bar.high) : Directed(bar.high, bar.low);
      if (std::binary_search(iPatch.border.begin(), iPatch.border.end(), run)) continue;
    }
    bad.push_back(bar);
  }
  // Border bars of the patch the result lost.
  size_t kept = 0;
  for (const ZelPolyBar& bar : bars.GetBars())
    if (bar.GetTriangleCount() == 1) ++kept;
  if (bad.empty() && kept != iPatch.border.size()) {
    for (uint64_t run : iPatch.border) {
      const int a = static_cast<int>(run >> 32), b = static_cast<int>(run & 0xffffffffu);
      bad.push_back(ZelPolyBar{std::min(a, b), std::max(a, b), 1, 0});
    }
  }
  if (bad.empty()) {
    std::vector<char> used(static_cast<size_t>(n), 0);
    int usedCount = 0;
    for (const Triangle& t : iResult)
      for (int v : t)
        if (!used[static_cast<size_t>(v)]) {
          used[static_cast<size_t>(v)] = 1;
          ++usedCount;
        }
    oFits = usedCount - bars.GetBarCount() + static_cast<int>(iResult.size()) == iPatchEuler;
  }
  return bad;
}

// Freezes the triangles within two rings of the points of the given bars.
void FreezeAround(const std::vector<ZelPolyBar>& iBars, const Patch& iPatch, std::vector<char>& ioFrozen) {
  std::vector<char> near(iPatch.global.size(), 0);
  for (const ZelPolyBar& bar : iBars) near[static_cast<size_t>(bar.low)] = near[static_cast<size_t>(bar.high)] = 1;
  for (int ring = 0; ring < 2; ++ring) {
    std::vector<char> next = near;
    for (size_t t = 0; t < iPatch.triangles.size(); ++t) {
      const Triangle& tri = iPatch.triangles[t];
      if (!near[static_cast<size_t>(tri[0])] && !near[static_cast<size_t>(tri[1])] && !near[static_cast<size_t>(tri[2])]) continue;
      ioFrozen[t] = 1;
      for (int v : tri) next[static_cast<size_t>(v)] = 1;
    }
    near.swap(next);
  }
}

std::vector<ZelTriangleDistanceTree::Triangle> TreeTriangles(const std::vector<Triangle>& iTriangles) {
  std::vector<ZelTriangleDistanceTree::Triangle> out(iTriangles.size());
  for (size_t t = 0; t < iTriangles.size(); ++t)
    out[t] = {static_cast<uint32_t>(iTriangles[t][0]), static_cast<uint32_t>(iTriangles[t][1]),
              static_cast<uint32_t>(iTriangles[t][2])};
  return out;
}

// Both ways within the tolerance: the patch's points the result dropped from the result,
// and the centres and bar midpoints of the result's new triangles from the patch (the
// result's points are patch points, its kept triangles patch triangles).
bool WithinTolerance(const std::vector<ZelMathPoint>& iPoints, const Patch& iPatch, const std::vector<Triangle>& iResult,
                     double iTolerance) {
  std::vector<char> kept(iPoints.size(), 0);
  for (const Triangle& t : iResult)
    for (int v : t) kept[static_cast<size_t>(v)] = 1;
  const ZelTriangleDistanceTree toResult(iPoints, TreeTriangles(iResult), false);
  for (size_t p = 0; p < iPoints.size(); ++p)
    if (!kept[p] && !toResult.IsWithin(iPoints[p], iTolerance)) return false;
  std::vector<Triangle> old = iPatch.triangles;
  auto canonical = [](Triangle t) {
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
  };
  for (Triangle& t : old) t = canonical(t);
  std::sort(old.begin(), old.end());
  const ZelTriangleDistanceTree toPatch(iPoints, TreeTriangles(iPatch.triangles), false);
  for (const Triangle& t : iResult) {
    if (std::binary_search(old.begin(), old.end(), canonical(t))) continue;
    const ZelMathVector a = iPoints[static_cast<size_t>(t[0])].AsVector(), b = iPoints[static_cast<size_t>(t[1])].AsVector(),
                        c = iPoints[static_cast<size_t>(t[2])].AsVector();
    const ZelMathVector samples[4] = {(a + b + c) / 3.0, (a + b) / 2.0, (b + c) / 2.0, (c + a) / 2.0};
    for (const ZelMathVector& s : samples)
      if (!toPatch.IsWithin(ZelMathPoint(s.x, s.y, s.z), iTolerance)) return false;
  }
  return true;
}

// The simplified triangles of one patch of a closed mesh (mesh point indices), its
// border kept; the patch itself when no result fits within the tolerance.
std::vector<Triangle> SimplifyPatch(const std::vector<ZelMathPoint>& iPoints, const std::vector<Triangle>& iTriangles,
                                    double iTolerance, int& ioMendPasses) {
  const Patch patch = MakePatch(iPoints, iTriangles);
  std::vector<ZelMathPoint> localPoints(patch.global.size());
  for (size_t i = 0; i < patch.global.size(); ++i) localPoints[i] = iPoints[static_cast<size_t>(patch.global[i])];
  ZelPolyBars patchBars;
  ZelPolyBarsExtractor::Run(patch.triangles, static_cast<int>(patch.global.size()), patchBars);
  const int patchEuler = static_cast<int>(patch.global.size()) - patchBars.GetBarCount() +
                         static_cast<int>(patch.triangles.size());
  const size_t pointCount = patch.global.size();
  const float scale = meshopt_simplifyScale(patch.positions.data(), pointCount, 3 * sizeof(float));
  std::vector<Triangle> result;
  double share = kErrorShare;
  for (int halving = 0; halving <= kMaxShareHalvings; ++halving, share *= 0.5) {
    const float targetError = scale > 0.0f ? static_cast<float>(share * iTolerance / scale) : 0.0f;
    std::vector<char> frozen(patch.triangles.size(), 0);
    bool fits = false;
    for (int pass = 0; pass <= kMaxMendPasses && !fits; ++pass) {
      std::vector<unsigned int> input;
      input.reserve(3 * patch.triangles.size());
      result.clear();
      for (size_t t = 0; t < patch.triangles.size(); ++t) {
        if (frozen[t]) result.push_back(patch.triangles[t]);
        else for (int v : patch.triangles[t]) input.push_back(static_cast<unsigned int>(v));
      }
      std::vector<unsigned int> output(input.size());
      float error = 0.0f;
      const size_t count = input.empty() ? 0
                                         : meshopt_simplify(output.data(), input.data(), input.size(),
                                                            patch.positions.data(), pointCount, 3 * sizeof(float), 0,
                                                            targetError, meshopt_SimplifyLockBorder, &error);
      for (size_t i = 0; i + 2 < count; i += 3)
        result.push_back({static_cast<int>(output[i]), static_cast<int>(output[i + 1]), static_cast<int>(output[i + 2])});
      const std::vector<ZelPolyBar> bad = Misfits(patch, result, patchEuler, fits);
      if (!fits) {
        // The mend freezes the neighbourhood of the misfits only.
        ++ioMendPasses;
        if (bad.empty()) break;
        FreezeAround(bad, patch, frozen);
      }
    }
    if (fits && WithinTolerance(localPoints, patch, result, iTolerance)) {
      for (Triangle& t : result)
        for (int& v : t) v = patch.global[static_cast<size_t>(v)];
      return result;
    }
  }
  return iTriangles;
}

// Flags of the points of irregular bars and degenerate triangles, or else of the points
// with several fans; empty when the triangles are closed and manifold.
std::vector<char> BadPoints(const std::vector<Triangle>& iTriangles, int iPointCount) {
  std::vector<char> bad(static_cast<size_t>(iPointCount), 0);
  bool any = false;
  ZelPolyBars bars;
  ZelPolyBarsExtractor::Run(iTriangles, iPointCount, bars);
  for (const ZelPolyBar& bar : bars.GetBars())
    if (!bar.IsRegular()) {
      bad[static_cast<size_t>(bar.low)] = bad[static_cast<size_t>(bar.high)] = 1;
      any = true;
    }
  for (const Triangle& t : iTriangles)
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0])
      for (int v : t) {
        bad[static_cast<size_t>(v)] = 1;
        any = true;
      }
  if (!any)
    for (int v : ZelPolyBarsExtractor::PointsWithSeveralFans(iTriangles, iPointCount)) {
      bad[static_cast<size_t>(v)] = 1;
      any = true;
    }
  if (!any) bad.clear();
  return bad;
}

// One round over patches of a grid of cells (shifted by half a cell when iShift), each
// patch the triangles whose centre falls in its cell, simplified on all cores.
std::vector<Triangle> SimplifyByCells(const std::vector<ZelMathPoint>& iPoints, const std::vector<Triangle>& iTriangles,
                                      const ZelMathBox& iBox, int iCells, bool iShift, double iTolerance,
                                      int& ioMendPasses) {
  const ZelMathVector size = iBox.Size();
  const double side = std::max({size.x, size.y, size.z}) / iCells * (1.0 + 1e-9);
  const int cells = iCells + (iShift ? 1 : 0);
  const double shift = iShift ? 0.5 * side : 0.0;
  auto cellOf = [&](const Triangle& t) {
    const ZelMathVector c = (iPoints[static_cast<size_t>(t[0])].AsVector() + iPoints[static_cast<size_t>(t[1])].AsVector() +
                             iPoints[static_cast<size_t>(t[2])].AsVector()) / 3.0;
    const double at[3] = {c.x - iBox.Low().x + shift, c.y - iBox.Low().y + shift, c.z - iBox.Low().z + shift};
    int index[3];
    for (int a = 0; a < 3; ++a) index[a] = std::clamp(static_cast<int>(std::floor(at[a] / side)), 0, cells - 1);
    return (static_cast<size_t>(index[0]) * static_cast<size_t>(cells) + static_cast<size_t>(index[1])) *
               static_cast<size_t>(cells) + static_cast<size_t>(index[2]);
  };
  const size_t cellCount = static_cast<size_t>(cells) * static_cast<size_t>(cells) * static_cast<size_t>(cells);
  std::vector<uint32_t> cellOfTriangle(iTriangles.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iTriangles.size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t t = r.begin(); t != r.end(); ++t) cellOfTriangle[t] = static_cast<uint32_t>(cellOf(iTriangles[t]));
  });
  std::vector<std::vector<Triangle>> patches(cellCount);
  for (size_t t = 0; t < iTriangles.size(); ++t) patches[cellOfTriangle[t]].push_back(iTriangles[t]);
  std::vector<std::vector<Triangle>> results(cellCount);
  std::atomic<int> mends{0};
  tbb::parallel_for(tbb::blocked_range<size_t>(0, cellCount, 1), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t c = r.begin(); c != r.end(); ++c) {
      if (patches[c].empty()) continue;
      int passes = 0;
      results[c] = SimplifyPatch(iPoints, patches[c], iTolerance, passes);
      mends += passes;
    }
  });
  ioMendPasses += mends.load();
  // Patches that fit one by one may meet badly where they touch: those around the bad
  // points go back to their input until the whole is closed and manifold.
  const int pointCount = static_cast<int>(iPoints.size());
  std::vector<Triangle> out;
  for (int round = 0;; ++round) {
    out.clear();
    std::vector<uint32_t> cellOfResult;
    for (size_t c = 0; c < cellCount; ++c) {
      out.insert(out.end(), results[c].begin(), results[c].end());
      cellOfResult.insert(cellOfResult.end(), results[c].size(), static_cast<uint32_t>(c));
    }
    const std::vector<char> bad = BadPoints(out, pointCount);
    if (bad.empty()) return out;
    if (round == 3) return iTriangles;
    std::vector<char> revert(cellCount, 0);
    for (size_t t = 0; t < out.size(); ++t)
      for (int v : out[t])
        if (bad[static_cast<size_t>(v)]) revert[cellOfResult[t]] = 1;
    for (size_t c = 0; c < cellCount; ++c)
      if (revert[c]) results[c] = patches[c];
  }
}

bool IsClosedManifold(const std::vector<Triangle>& iTriangles, int iPointCount) {
  ZelPolyMeshCheckReport check;
  return ZelSucceeded(ZelPolyMeshChecker::Run(iTriangles, iPointCount, check)) && check.IsClosed() &&
         ZelPolyBarsExtractor::PointsWithSeveralFans(iTriangles, iPointCount).empty();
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
  // Patches on a grid of cells, then the seams between them on the grid shifted by half a
  // cell; each round takes half the tolerance. A small mesh is one patch.
  const ZelMathBox box = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, pointCount, 65536), ZelMathBox(),
      [&](const tbb::blocked_range<size_t>& r, ZelMathBox b) {
        for (size_t i = r.begin(); i != r.end(); ++i) b.Add(points[i]);
        return b;
      },
      [](ZelMathBox x, const ZelMathBox& y) {
        x.Add(y);
        return x;
      });
  const int cells = std::max(1, static_cast<int>(std::cbrt(static_cast<double>(raw.size()) / kPatchTriangles)));
  std::vector<Triangle> result;
  if (cells == 1) {
    result = SimplifyByCells(points, raw, box, 1, false, iChordalTolerance, report.mendPassCount);
  } else {
    result = SimplifyByCells(points, raw, box, cells, false, 0.5 * iChordalTolerance, report.mendPassCount);
    result = SimplifyByCells(points, result, box, cells, true, 0.5 * iChordalTolerance, report.mendPassCount);
  }
  if (!IsClosedManifold(result, static_cast<int>(pointCount))) {
    ZEL_DIAG_INFO("no closed simplification within the tolerance: the mesh is left as it is");
    report.keptInput = true;
    return finish(kUnchanged);
  }
  if (result.size() == raw.size()) {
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

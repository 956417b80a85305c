/*
 * Decimates a mesh in place and, on request, refuses results that bring the surface too close to
 * itself. Run validates the settings, sends terrains to their own decimator, and hands other
 * meshes to the simplifier, either directly or through trial copies. Each trial is judged by
 * Accepts, which runs Measure on the input and on the trial and compares the two clearances.
 * Measure finds nearby triangle pairs through a hashed grid and tests them in parallel. The mesh
 * is overwritten only by a trial that passes.
 */
#include "ZelPolyDecimateOper.h"
#include "ZelPolyTerrainDecimator.h"
#include <algorithm>
#include <atomic>
#include <mutex>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>
#include "NoxSharedPtr.h"
#include "ZelMathClosestPoints.h"
#include "ZelPolyBarCollapseOper.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshSimplifier.h"

void ZelPolyBarCollapseOper::SetCheckSelfIntersections(bool iCheck, double iDistance) {
  _check = iCheck;
  _distance = iDistance > 0.0 && std::isfinite(iDistance) ? iDistance : 0.0;
}

namespace {

using Triangle = ZelIPolyMesh::Triangle;
using V = ZelMathVector;

// Solves for the barycentric coordinates u, v of the hit and its position t along the segment; all
// borders count as hits. For p (0.25, 0.25, 1), q (0.25, 0.25, -1) and the triangle (0,0,0),
// (1,0,0), (0,1,0), det is 2, u and v are 0.25 and t is 0.5, a crossing.
bool SegmentCrossesTriangle(const V& p, const V& q, const V& a, const V& b, const V& c) {
  const V dir = q - p, e1 = b - a, e2 = c - a;
  const V h = dir.Cross(e2);
  const double det = e1.Dot(h);
  // A segment parallel to the plane, or a triangle without area, counts as no crossing; this also
  // keeps the division below away from zero.
  if (std::abs(det) < 1e-300) return false;
  const double inv = 1.0 / det;
  const V s = p - a;
  const double u = inv * s.Dot(h);
  if (u < 0 || u > 1) return false;
  const V qv = s.Cross(e1);
  const double v = inv * dir.Dot(qv);
  if (v < 0 || u + v > 1) return false;
  const double t = inv * e2.Dot(qv);
  return t >= 0 && t <= 1;
}

// Crossings of triangles sharing no point, and the smallest distance between such
// triangles that face each other (opposed normals), looked for within iRange.
struct Clearance {
  bool crossing = false;
  // Stays infinite when no facing pair is found, which passes every clearance limit.
  double facing = std::numeric_limits<double>::infinity();
};

// The facing distance may come out larger than iRange, because candidates are filtered by boxes
// axis by axis; a pair within iRange is not missed.
Clearance Measure(const std::vector<ZelMathPoint>& iPoints, const std::vector<Triangle>& iTriangles, double iRange) {
  Clearance out;
  const size_t n = iTriangles.size();
  if (n == 0) return out;
  std::vector<V> lo(n), hi(n), normal(n);
  double edgeSum = 0.0;
  for (size_t t = 0; t < n; ++t) {
    const V a = iPoints[static_cast<size_t>(iTriangles[t][0])].AsVector();
    const V b = iPoints[static_cast<size_t>(iTriangles[t][1])].AsVector();
    const V c = iPoints[static_cast<size_t>(iTriangles[t][2])].AsVector();
    lo[t] = {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})};
    hi[t] = {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})};
    normal[t] = (b - a).Cross(c - a);
    edgeSum += (b - a).Norm() + (c - b).Norm() + (a - c).Norm();
  }
  // Cells are at least as wide as the search range and the mean edge length, so that a typical
  // triangle covers few cells. A range of 0.5 with a mean edge of 2 gives cells of 2.
  const double cell = std::max(iRange, edgeSum / (3.0 * static_cast<double>(n)));
  if (!(cell > 0.0)) return out;
  struct Hash {
    size_t operator()(const std::array<int64_t, 3>& c) const {
      return static_cast<size_t>(c[0] * 73856093LL ^ c[1] * 19349663LL ^ c[2] * 83492791LL);
    }
  };
  // Floor, not truncation, keeps the cells on both sides of zero apart: with cells of 1, -0.5 goes
  // to cell -1.
  auto key = [&](double x) { return static_cast<int64_t>(std::floor(x / cell)); };
  std::unordered_map<std::array<int64_t, 3>, std::vector<uint32_t>, Hash> grid;
  for (size_t t = 0; t < n; ++t)
    for (int64_t i = key(lo[t].x); i <= key(hi[t].x); ++i)
      for (int64_t j = key(lo[t].y); j <= key(hi[t].y); ++j)
        for (int64_t k = key(lo[t].z); k <= key(hi[t].z); ++k) grid[{i, j, k}].push_back(static_cast<uint32_t>(t));
  // Pairs (t, u > t) found through the cells around t, tested on all cores.
  std::atomic<bool> crossing{false};
  std::mutex merge;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 256), [&](const tbb::blocked_range<size_t>& r) {
    double facing = std::numeric_limits<double>::infinity();
    bool crossed = false;
    std::vector<uint32_t> candidates;
    for (size_t t = r.begin(); t != r.end(); ++t) {
      const Triangle& ta = iTriangles[t];
      V pa[3];
      for (int k = 0; k < 3; ++k) pa[k] = iPoints[static_cast<size_t>(ta[static_cast<size_t>(k)])].AsVector();
      candidates.clear();
      // The box of t is widened by the range, so a triangle near enough to matter shares at least
      // one visited cell.
      for (int64_t i = key(lo[t].x - iRange); i <= key(hi[t].x + iRange); ++i)
        for (int64_t j = key(lo[t].y - iRange); j <= key(hi[t].y + iRange); ++j)
          for (int64_t k = key(lo[t].z - iRange); k <= key(hi[t].z + iRange); ++k) {
            auto it = grid.find({i, j, k});
            if (it == grid.end()) continue;
            for (uint32_t u : it->second)
              if (u > t) candidates.push_back(u);
          }
      // A triangle is listed in each cell its box touches, so the same candidate can turn up
      // several times.
      std::sort(candidates.begin(), candidates.end());
      candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      for (uint32_t u : candidates) {
        const Triangle& tb = iTriangles[u];
        bool shared = false;
        for (int x : ta)
          for (int y : tb) shared |= x == y;
        // Triangles with a common point touch there by construction and would report a distance of
        // zero.
        if (shared) continue;
        bool boxesMeet = true, boxesNear = true;
        for (int d = 0; d < 3; ++d) {
          // Separation along one axis, negative when the boxes overlap: spans 0..1 and 3..4 give
          // max(3 - 1, 0 - 4) = 2.
          const double gap = std::max(lo[u][d] - hi[t][d], lo[t][d] - hi[u][d]);
          boxesMeet &= gap <= 0.0;
          boxesNear &= gap <= iRange;
        }
        if (!boxesNear) continue;
        V pb[3];
        for (int m = 0; m < 3; ++m) pb[m] = iPoints[static_cast<size_t>(tb[static_cast<size_t>(m)])].AsVector();
        // When two triangles cross outside a common plane, an edge of one passes through the
        // other, so the six edge tests suffice. They stop once this range has found a crossing.
        if (boxesMeet && !crossed)
          for (int e = 0; e < 3 && !crossed; ++e)
            crossed = SegmentCrossesTriangle(pa[e], pa[(e + 1) % 3], pb[0], pb[1], pb[2]) ||
                      SegmentCrossesTriangle(pb[e], pb[(e + 1) % 3], pa[0], pa[1], pa[2]);
        // Only the sign matters, so the normals are not normalized; a triangle without area gives
        // 0 and is skipped.
        if (!(normal[t].Dot(normal[u]) < 0.0)) continue;
        // The shortest distance between separate triangles runs from a corner to a triangle or
        // between two edges: 6 corner tests and 9 edge pairs, compared as squares.
        double best = std::numeric_limits<double>::infinity();
        for (int e = 0; e < 3; ++e) {
          const V ca = ZelClosestOnTriangle(pa[e], pb[0], pb[1], pb[2]) - pa[e];
          const V cb = ZelClosestOnTriangle(pb[e], pa[0], pa[1], pa[2]) - pb[e];
          best = std::min({best, ca.Dot(ca), cb.Dot(cb)});
          for (int g = 0; g < 3; ++g)
            best = std::min(best, ZelSegmentSegmentSquared(pa[e], pa[(e + 1) % 3], pb[g], pb[(g + 1) % 3]));
        }
        facing = std::min(facing, std::sqrt(best));
      }
    }
    if (crossed) crossing = true;
    // The lock covers the shared minimum. A minimum and a flag that is only ever raised do not
    // depend on the order in which ranges finish.
    const std::lock_guard<std::mutex> lock(merge);
    out.facing = std::min(out.facing, facing);
  });
  out.crossing = crossing;
  return out;
}

}  // namespace

bool ZelPolyBarCollapseOper::Accepts(const ZelIPolyMesh& iBefore, const ZelIPolyMesh& iAfter, double iDeviation) const {
  if (!_check) return true;
  const Clearance before = Measure(iBefore.GetPoints(), iBefore.GetTriangles(), _distance);
  const Clearance after = Measure(iAfter.GetPoints(), iAfter.GetTriangles(), _distance);
  if (after.crossing && !before.crossing) return false;
  // Two facing sheets may each move by the deviation, hence the factor of two. With a distance of
  // 1, an input clearance of 0.6 and a deviation of 0.1, the limit is 0.6 - 0.2 = 0.4. With a
  // distance of 0 the limit is not positive, and only the crossing test can refuse.
  return !(after.facing < std::min(_distance, before.facing) - 2.0 * iDeviation);
}

ZelPolyDecimateOper::ZelPolyDecimateOper(ZelIPolyMesh* iMesh, ZelPolyBarCollapseOper* iCollapseOper)
    : _mesh(iMesh), _collapse(iCollapseOper) {}

HRESULT ZelPolyDecimateOper::Run() {
  if (!_mesh) {
    ZEL_DIAG_NULL(_mesh.get());
    return E_INVALIDARG;
  }
  if (_type != 0 || _criterion != 2) {
    ZEL_DIAG_ERROR("decimation type 0 with stopping criterion 2 is the only mode");
    return E_INVALIDARG;
  }
  // Written as a negated comparison so that NaN is refused too.
  if (!(_deviation > 0.0) || !std::isfinite(_deviation)) {
    ZEL_DIAG_NOT_SATISFIED(_deviation > 0.0);
    return E_INVALIDARG;
  }
  // An open terrain is decimated in double precision with its border locked; other open
  // meshes stay as they are.
  if (ZelPolyTerrainDecimator::IsTerrain(*_mesh)) {
    const HRESULT hr = ZelPolyTerrainDecimator::Run(*_mesh, _deviation);
    return hr == S_OK ? S_OK : kUnchanged;
  }
  const bool guard = _collapse && _collapse->GetCheckSelfIntersections();
  if (!guard) return ZelPolyMeshSimplifier::Run(*_mesh, _deviation);

  // Each refused result is made again with half the deviation.
  double deviation = _deviation;
  // At most three attempts: a deviation of 0.4 is followed by 0.2 and 0.1. Each starts again from
  // the untouched input, so errors do not add up.
  for (int attempt = 0; attempt < 3; ++attempt, deviation *= 0.5) {
    auto trial = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
    trial->SetGeometry(_mesh->GetPoints(), _mesh->GetTriangles());
    const HRESULT hr = ZelPolyMeshSimplifier::Run(*trial, deviation);
    // A trial the simplifier left unchanged or failed on ends the loop; smaller deviations are not
    // tried.
    if (hr != S_OK) return hr;
    if (_collapse->Accepts(*_mesh, *trial, deviation)) {
      _mesh->SetGeometry(trial->GetPoints(), trial->GetTriangles());
      return S_OK;
    }
  }
  ZEL_DIAG_INFO("every decimation brought the surface too close to itself: the mesh is left as it is");
  return kUnchanged;
}

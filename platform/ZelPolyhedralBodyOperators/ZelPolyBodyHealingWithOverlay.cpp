/*
 * Turns the triangles of all faces into one closed, outward-turned mesh in a new body. Run gathers
 * the faces into one list with shared numbering, merges points and drops repeats, then tries two
 * ways in turn: mending a copy of the triangles in place, and, if that does not close, replacing
 * them by a hull meshed from a distance field. Both ways end in the same closed-manifold test, and
 * the working points and triangles are replaced just when it passes. The helpers hand over plain
 * point and triangle arrays, so each step relies on the numbering left by the one before.
 */
#include "ZelPolyBodyHealingWithOverlay.h"
#include <openvdb/openvdb.h>
#include <openvdb/tools/MeshToVolume.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <new>
#include <unordered_map>
#include "ZelPQxPolyTopology.h"
#include "ZelPolyMeshImpl.h"
#include "ZelTolerance.h"
#include "ZelVDBIsoSurface.h"

namespace {

using Triangle = ZelIPolyMesh::Triangle;

// Key of a bar regardless of direction: the smaller point number fills the high 32 bits, so (5, 2)
// and (2, 5) both give 2 << 32 | 5. Point numbers must not be negative.
uint64_t BarKey(int a, int b) {
  const auto lo = static_cast<uint32_t>(std::min(a, b)), hi = static_cast<uint32_t>(std::max(a, b));
  return (static_cast<uint64_t>(lo) << 32) | hi;
}

// Repeated triangles (same three points, either orientation) and degenerate ones out.
std::vector<Triangle> DropRepeats(const std::vector<Triangle>& iTriangles) {
  // Keyed by the sorted corners, so (3, 1, 2) and (1, 3, 2) both become (1, 2, 3). The first one
  // met stays, with its own orientation.
  std::map<std::array<int, 3>, bool> seen;
  std::vector<Triangle> out;
  for (const Triangle& t : iTriangles) {
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) continue;
    std::array<int, 3> s = t;
    std::sort(s.begin(), s.end());
    if (seen.emplace(s, true).second) out.push_back(t);
  }
  return out;
}

// Makes the orientation consistent across manifold bars (breadth first from each
// triangle not yet reached). False when a bar bounds more than two triangles or the
// surface cannot be oriented.
bool Orient(std::vector<Triangle>& ioTriangles) {
  // Triangles at each bar. The table stays valid while triangles are turned below, since a swap of
  // two corners changes the direction of the bars but not which bars a triangle has.
  std::unordered_map<uint64_t, std::vector<uint32_t>> bars;
  for (size_t t = 0; t < ioTriangles.size(); ++t)
    for (int k = 0; k < 3; ++k)
      bars[BarKey(ioTriangles[t][static_cast<size_t>(k)], ioTriangles[t][static_cast<size_t>((k + 1) % 3)])].push_back(
          static_cast<uint32_t>(t));
  for (const auto& b : bars)
    if (b.second.size() > 2) return false;
  // Whether t passes the bar from a to b in its own corner order. Two neighbours agree when they
  // pass their shared bar in opposite directions.
  auto runs = [&](const Triangle& t, int a, int b) {
    for (int k = 0; k < 3; ++k)
      if (t[static_cast<size_t>(k)] == a && t[static_cast<size_t>((k + 1) % 3)] == b) return true;
    return false;
  };
  std::vector<char> done(ioTriangles.size(), 0);
  for (size_t seed = 0; seed < ioTriangles.size(); ++seed) {
    if (done[seed]) continue;
    done[seed] = 1;
    std::deque<uint32_t> queue{static_cast<uint32_t>(seed)};
    while (!queue.empty()) {
      const uint32_t t = queue.front();
      queue.pop_front();
      for (int k = 0; k < 3; ++k) {
        const int a = ioTriangles[t][static_cast<size_t>(k)], b = ioTriangles[t][static_cast<size_t>((k + 1) % 3)];
        for (uint32_t u : bars[BarKey(a, b)]) {
          if (u == t) continue;
          const bool consistent = runs(ioTriangles[u], b, a);
          if (done[u]) {
            // Both triangles were settled along other paths and still disagree, as on a Moebius
            // strip, so no choice of turns can work.
            if (!consistent) return false;
            continue;
          }
          // With t = (0, 1, 2) and u = (0, 1, 3) both run 0 to 1; the swap makes u (0, 3, 1),
          // which runs 1 to 0.
          if (!consistent) std::swap(ioTriangles[u][1], ioTriangles[u][2]);
          done[u] = 1;
          queue.push_back(u);
        }
      }
    }
  }
  return true;
}

// Fills each hole (a cycle of bars bounding one triangle) with a fan around its centre.
// False when the boundary does not split into simple cycles.
bool FillHoles(std::vector<ZelMathPoint>& ioPoints, std::vector<Triangle>& ioTriangles) {
  std::unordered_map<uint64_t, int> uses;
  for (const Triangle& t : ioTriangles)
    for (int k = 0; k < 3; ++k) ++uses[BarKey(t[static_cast<size_t>(k)], t[static_cast<size_t>((k + 1) % 3)])];
  // Fill bars run opposite to the open bars of the triangles.
  std::unordered_map<int, int> next;
  for (const Triangle& t : ioTriangles)
    for (int k = 0; k < 3; ++k) {
      const int a = t[static_cast<size_t>(k)], b = t[static_cast<size_t>((k + 1) % 3)];
      if (uses[BarKey(a, b)] != 1) continue;
      // Each point can start one fill bar. A second one means that two holes meet at this point
      // and the walk below could not tell which to follow. The result depends on consistent
      // orientation, so Orient has to run first.
      if (!next.emplace(b, a).second) return false;
    }
  std::vector<Triangle> added;
  while (!next.empty()) {
    std::vector<int> loop;
    int v = next.begin()->first;
    // Follows the fill bars and erases each as it is used, so the walk stops once it returns to a
    // point already left. It is a proper hole when that point is the first of the loop.
    while (true) {
      auto it = next.find(v);
      if (it == next.end()) break;
      loop.push_back(v);
      v = it->second;
      next.erase(it);
    }
    // The triangles are still untouched here, as the fans are added at the very end, but centres
    // of loops already walked stay in ioPoints.
    if (loop.size() < 3 || v != loop.front()) return false;
    ZelMathVector centre;
    for (int p : loop) centre = centre + ioPoints[static_cast<size_t>(p)].AsVector();
    centre = centre * (1.0 / static_cast<double>(loop.size()));
    const int c = static_cast<int>(ioPoints.size());
    ioPoints.push_back(ZelMathPoint() + centre);
    // An open bar 4 to 7 was stored as 7 to 4, so its fan triangle is (c, 7, 4) and agrees in
    // orientation with the triangle across the bar.
    for (size_t i = 0; i < loop.size(); ++i) added.push_back({c, loop[i], loop[(i + 1) % loop.size()]});
  }
  ioTriangles.insert(ioTriangles.end(), added.begin(), added.end());
  return true;
}

// Gives every fan of triangles around a point but the first its own copy of the point,
// so that surfaces touching at a point become separate manifold sheets there.
void SplitPinchedPoints(std::vector<ZelMathPoint>& ioPoints, std::vector<Triangle>& ioTriangles) {
  std::vector<std::vector<uint32_t>> around(ioPoints.size());
  for (size_t t = 0; t < ioTriangles.size(); ++t)
    for (int v : ioTriangles[t]) around[static_cast<size_t>(v)].push_back(static_cast<uint32_t>(t));
  // Taken before copies are appended, so that the copies, which belong to one fan each, are not
  // visited themselves.
  const size_t pointCount = ioPoints.size();
  for (size_t v = 0; v < pointCount; ++v) {
    const auto& tris = around[v];
    if (tris.size() < 2) continue;
    // Triangles around v are in one fan when they share a bar from v.
    std::vector<size_t> parent(tris.size());
    for (size_t i = 0; i < parent.size(); ++i) parent[i] = i;
    // Finds the representative of a fan, shortening the chain of parents on the way.
    auto find = [&](size_t i) {
      while (parent[i] != i) i = parent[i] = parent[parent[i]];
      return i;
    };
    std::unordered_map<int, size_t> byOther;
    for (size_t i = 0; i < tris.size(); ++i)
      for (int w : ioTriangles[tris[i]]) {
        if (w == static_cast<int>(v)) continue;
        // The first triangle seen with w is remembered, and a later one with the same w shares the
        // bar v-w and joins its fan. Earlier splits do not disturb this: triangles sharing that
        // bar were in one fan around w too, and so received the same copy of w.
        auto [it, added] = byOther.emplace(w, i);
        if (!added) parent[find(i)] = find(it->second);
      }
    std::unordered_map<size_t, int> copyOf;
    const size_t firstFan = find(0);
    for (size_t i = 0; i < tris.size(); ++i) {
      const size_t fan = find(i);
      if (fan == firstFan) continue;
      // One copy per extra fan, not per triangle: two cones of three triangles meeting at v give
      // one new point, used by the three triangles of the second cone.
      auto [it, added] = copyOf.emplace(fan, static_cast<int>(ioPoints.size()));
      if (added) ioPoints.push_back(ioPoints[v]);
      for (int& w : ioTriangles[tris[i]])
        if (w == static_cast<int>(v)) w = it->second;
    }
  }
}

// Drops points no triangle uses and renumbers the rest in order of first use: a lone triangle (4,
// 1, 2) becomes (0, 1, 2), with the old points 4, 1 and 2 kept in that order.
void Compact(std::vector<ZelMathPoint>& ioPoints, std::vector<Triangle>& ioTriangles) {
  std::vector<int> remap(ioPoints.size(), -1);
  std::vector<ZelMathPoint> kept;
  for (Triangle& t : ioTriangles)
    for (int& v : t) {
      int& r = remap[static_cast<size_t>(v)];
      if (r < 0) {
        r = static_cast<int>(kept.size());
        kept.push_back(ioPoints[static_cast<size_t>(v)]);
      }
      v = r;
    }
  ioPoints.swap(kept);
}

// Besides testing, this settles which side is out: a negative signed volume turns all triangles
// together, which keeps their mutual agreement. A volume of exactly zero is refused, as it has no
// inside to choose. The triangles change just when the answer is true.
bool IsClosedManifold(const std::vector<ZelMathPoint>& iPoints, std::vector<Triangle>& ioTriangles) {
  std::string why;
  if (ZelPQxPolyTopology::CheckClosedManifold(ioTriangles, static_cast<int>(iPoints.size()), why) != S_OK) return false;
  const double v6 = ZelPQxPolyTopology::SignedVolume6(iPoints, ioTriangles);
  if (!(v6 != 0.0)) return false;
  if (v6 < 0.0)
    for (Triangle& t : ioTriangles) std::swap(t[1], t[2]);
  return true;
}

// The outer hull of a layer of half-width iLayer around the soup, on a voxel lattice
// of step iVoxel: lattice points joined to the border through points farther than
// iLayer from the soup are outside, every other point inside.
HRESULT RebuildHull(const std::vector<ZelMathPoint>& iPoints, const std::vector<Triangle>& iTriangles, double iVoxel,
                    double iLayer, std::vector<ZelMathPoint>& oPoints, std::vector<Triangle>& oTriangles) {
  // OpenVDB has to be initialized before its grids are used; repeated calls do no harm.
  openvdb::initialize();
  const auto xform = openvdb::math::Transform::createLinearTransform(iVoxel);
  std::vector<openvdb::Vec3s> pts;
  for (const auto& p : iPoints)
    pts.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
  std::vector<openvdb::Vec3I> tris;
  for (const auto& t : iTriangles)
    tris.emplace_back(static_cast<uint32_t>(t[0]), static_cast<uint32_t>(t[1]), static_cast<uint32_t>(t[2]));
  // Width in voxels within which distances are computed. Run passes a layer equal to the voxel,
  // which gives 1 + 3 = 4.
  const float band = static_cast<float>(iLayer / iVoxel) + 3.0f;
  openvdb::FloatGrid::Ptr udf =
      openvdb::tools::meshToUnsignedDistanceField<openvdb::FloatGrid>(*xform, pts, tris, {}, band);
  ZelMathPoint lo = iPoints.front(), hi = iPoints.front();
  for (const auto& p : iPoints) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // Keeps the lattice border beyond the layer, so the flood can start from it. For a band of 4 the
  // margin is 6; a box from 0 to 1 with voxel 0.5 then gets first = -6 and counts = 2 + 6 + 6 + 1
  // = 15.
  const int margin = static_cast<int>(std::ceil(band)) + 2;
  int first[3], counts[3];
  for (int d = 0; d < 3; ++d) {
    first[d] = static_cast<int>(std::floor(lo[d] / iVoxel)) - margin;
    counts[d] = static_cast<int>(std::ceil(hi[d] / iVoxel)) + margin - first[d] + 1;
  }
  const size_t total = static_cast<size_t>(counts[0]) * counts[1] * counts[2];
  std::vector<float> distance(total);
  auto at = [&](int i, int j, int k) { return (static_cast<size_t>(k) * counts[1] + j) * counts[0] + i; };
  auto acc = udf->getConstAccessor();
  const float far = static_cast<float>(band * iVoxel);
  for (int k = 0; k < counts[2]; ++k)
    for (int j = 0; j < counts[1]; ++j)
      for (int i = 0; i < counts[0]; ++i) {
        const openvdb::Coord c(first[0] + i, first[1] + j, first[2] + k);
        // Points the band did not reach hold no computed distance and take the band width, which
        // exceeds the layer and lets the flood pass.
        distance[at(i, j, k)] = acc.isValueOn(c) ? std::abs(acc.getValue(c)) : far;
      }
  // Outside: flood from the lattice border through points beyond the layer.
  const float layer = static_cast<float>(iLayer);
  std::vector<char> outside(total, 0);
  std::deque<std::array<int, 3>> queue;
  // Marks a point when it is queued, not when it is taken out, so none enters the queue twice.
  auto push = [&](int i, int j, int k) {
    if (i < 0 || j < 0 || k < 0 || i >= counts[0] || j >= counts[1] || k >= counts[2]) return;
    const size_t n = at(i, j, k);
    if (outside[n] || distance[n] <= layer) return;
    outside[n] = 1;
    queue.push_back({i, j, k});
  };
  for (int k = 0; k < counts[2]; ++k)
    for (int j = 0; j < counts[1]; ++j)
      for (int i = 0; i < counts[0]; ++i)
        if (i == 0 || j == 0 || k == 0 || i == counts[0] - 1 || j == counts[1] - 1 || k == counts[2] - 1) push(i, j, k);
  // Spreads to the six axis neighbours. Voids the layer seals off are never reached, so they count
  // as inside and get filled; a gap in the soup closes when the layer covers it.
  while (!queue.empty()) {
    const auto [i, j, k] = queue.front();
    queue.pop_front();
    push(i - 1, j, k); push(i + 1, j, k); push(i, j - 1, k); push(i, j + 1, k); push(i, j, k - 1); push(i, j, k + 1);
  }
  std::vector<float> field(total);
  // Positive outside and strictly negative inside, so the zero surface lies about one layer away
  // from the soup. With layer 0.5, an inside distance of 0.2 gives -0.3005, and a sealed void at
  // 0.9 gives -0.4005 instead of a positive value that would add an inner surface. The small extra
  // term keeps a distance equal to the layer off zero.
  for (size_t n = 0; n < total; ++n) field[n] = outside[n] ? distance[n] - layer : -std::abs(distance[n] - layer) - 1e-3f * layer;
  openvdb::FloatGrid::Ptr grid;
  const ZelMathPoint origin(first[0] * iVoxel, first[1] * iVoxel, first[2] * iVoxel);
  if (HRESULT hr = qeo::geometry::BuildVDBFromDense(field.data(), counts, iVoxel, origin, 0.0f, far, nullptr, grid);
      ZelFailed(hr))
    return hr;
  auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
  if (HRESULT hr = qeo::geometry::MeshLatticeGrid(*grid, counts, 0.0f, nullptr, *mesh); ZelFailed(hr)) return hr;
  oPoints = mesh->GetPoints();
  oTriangles = mesh->GetTriangles();
  return S_OK;
}

}  // namespace

ZelPolyBodyHealingWithOverlay::ZelPolyBodyHealingWithOverlay(const ZelPolyBodyHealingWithOverlayOptions* iOptions) {
  if (iOptions) _options = *iOptions;
}

HRESULT ZelPolyBodyHealingWithOverlay::Run(ZelPolyBody* iBody, const void*) {
  // Cleared first, so a failed run leaves no result from an earlier one.
  _result = nullptr;
  if (!iBody) {
    ZEL_DIAG_NULL(iBody);
    return E_INVALIDARG;
  }
  std::vector<ZelMathPoint> raw;
  std::vector<Triangle> soup;
  for (int f = 0; f < iBody->GetFaceCount(); ++f) {
    const ZelPolyFace* face = iBody->GetFace(f);
    const ZelIPolyMesh* mesh = face ? face->GetMesh() : nullptr;
    if (!mesh) continue;
    const int offset = static_cast<int>(raw.size());
    for (const Triangle& t : mesh->GetTriangles()) {
      // Tested before the offset is added; afterwards a bad number could land on a point of
      // another face.
      for (int v : t)
        if (v < 0 || v >= mesh->GetVertexCount()) {
          ZEL_DIAG_ERROR("a triangle refers to a missing point");
          return E_INVALIDARG;
        }
      // Moves the face's numbering behind the points gathered so far: after a first face of 4
      // points, (0, 1, 2) becomes (4, 5, 6).
      soup.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    }
    raw.insert(raw.end(), mesh->GetPoints().begin(), mesh->GetPoints().end());
  }
  if (soup.empty()) {
    ZEL_DIAG_ERROR("the polyhedral body has no triangle");
    return E_INVALIDARG;
  }
  const double resolution = _options.tolerance ? _options.tolerance->GetResolution() : 0.001;
  std::vector<ZelMathPoint> points;
  std::vector<int> index;
  ZelPQxPolyTopology::WeldPoints(raw, 0.0, points, index);
  for (Triangle& t : soup)
    for (int& v : t) v = index[static_cast<size_t>(v)];
  // Has to follow the merge, since faces number their points separately and repeats across faces
  // show up just when equal points share a number.
  std::vector<Triangle> triangles = DropRepeats(soup);
  if (triangles.empty()) {
    ZEL_DIAG_ERROR("the polyhedral body has no triangle with an area");
    return E_INVALIDARG;
  }

  // Mend in place when the soup is a surface with holes at worst.
  bool closed = false;
  {
    // Mending works on copies, so a failed attempt leaves the merged soup intact for the rebuild.
    std::vector<ZelMathPoint> p = points;
    std::vector<Triangle> t = triangles;
    if (Orient(t)) {
      // The outcome is not needed here: a boundary that could not be filled leaves its triangles
      // open, and the closed test below decides.
      if (_options.fillHoles) FillHoles(p, t);
      SplitPinchedPoints(p, t);
      if (IsClosedManifold(p, t)) {
        Compact(p, t);
        points.swap(p);
        triangles.swap(t);
        closed = true;
      }
    }
  }
  if (!closed && _options.buildExternalHullVolumes) {
    ZelMathPoint lo = points.front(), hi = points.front();
    double barSum = 0.0;
    // Sums the sides triangle by triangle, so a bar shared by two triangles counts twice in the
    // mean.
    for (const Triangle& t : triangles)
      for (int k = 0; k < 3; ++k)
        barSum += points[static_cast<size_t>(t[static_cast<size_t>(k)])].DistanceTo(points[static_cast<size_t>(t[static_cast<size_t>((k + 1) % 3)])]);
    for (const auto& p : points) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const double side = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    double voxel = _options.voxelSize > 0.0 ? _options.voxelSize : barSum / (3.0 * static_cast<double>(triangles.size())) / 2.0;
    // Also bounds a size given in the options. With side 10, resolution 0.001 and mean bar 1, the
    // wish of 0.5 is cut to 10 / 64 = 0.15625; the lower bound is 10 / 200 = 0.05, which limits
    // the lattice and its memory. A resolution above side / 64 makes both bounds equal to it.
    voxel = std::clamp(voxel, std::max(resolution, side / 200.0), std::max(resolution, side / 64.0));
    if (!(voxel > 0.0) || !std::isfinite(voxel)) {
      ZEL_DIAG_ERROR("the polyhedral body has no extent");
      return E_FAIL;
    }
    // The second attempt uses a finer voxel, 0.15625 becoming 0.109375, and as the layer equals
    // the voxel the hull also lies closer to the soup. This step is not clamped again.
    for (int attempt = 0; attempt < 2 && !closed; ++attempt, voxel *= 0.7) {
      std::vector<ZelMathPoint> p;
      std::vector<Triangle> t;
      try {
        if (ZelFailed(RebuildHull(points, triangles, voxel, voxel, p, t))) continue;
      } catch (const std::bad_alloc&) {
        ZEL_DIAG_ERROR("out of memory in the rebuild of the hull");
        // Gives up at once, as the finer second attempt would need an even larger lattice.
        return E_OUTOFMEMORY;
      }
      if (!t.empty() && IsClosedManifold(p, t)) {
        points.swap(p);
        triangles.swap(t);
        closed = true;
      }
    }
  }
  // When open hulls are allowed, the merged soup without repeats goes on as the result, since
  // neither failed way has changed it.
  if (!closed && !_options.allowOpenExternalHull) {
    ZEL_DIAG_ERROR("no closed surface came out of the healing");
    return E_FAIL;
  }
  auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
  mesh->SetGeometry(std::move(points), std::move(triangles));
  auto body = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  body->MakeFace(mesh.get());
  _result = body;
  return S_OK;
}

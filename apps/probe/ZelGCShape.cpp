/*
 * Builds a polyhedron from a numbered point list and faces given as index loops, then finds its
 * parts again by position. Make lays out the points in four rows, and both the faces and the
 * optional second volume refer to them through the same index arithmetic, so a change to the row
 * order must reach all of it. FacesAtZ starts from the first volume, and EdgeAtY can then pick an
 * edge of one of the faces it returns.
 */
#include "ZelGCShape.h"
#include <algorithm>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelPQxTopTools.h"
#include "ZelTopTools.h"

ZelBody* ZelGCShape::Make(ZelGeoFactory& ioFactory) const {
  const int n = std::max(bottomStrips, 1), m = std::max(topStrips, 1);
  const double tx = topX > 0 ? topX : x, ty = topY > 0 ? topY : y;
  // Centres the top over the bottom: x = 10 with topX = 6 gives x0 = 2, so the top runs from 2 to
  // 8.
  const double x0 = 0.5 * (x - tx), y0 = 0.5 * (y - ty);
  std::vector<ZelMathPoint> p;
  for (int k = 0; k <= n; ++k) p.emplace_back(x * k / n, 0, 0);         // bottom, y = 0
  for (int k = 0; k <= n; ++k) p.emplace_back(x * k / n, y, 0);         // bottom, y = Y
  for (int k = 0; k <= m; ++k) p.emplace_back(x0 + tx * k / m, y0, z);  // top, low y
  for (int k = 0; k <= m; ++k) p.emplace_back(x0 + tx * k / m, y0 + ty, z);  // top, high y
  // These give the point index of step k in each row. With n = 2 and m = 1 the rows start at 0, 3,
  // 6 and 8, ten points in all.
  auto b0 = [&](int k) { return k; };
  auto b1 = [&](int k) { return n + 1 + k; };
  auto t0 = [&](int k) { return 2 * (n + 1) + k; };
  auto t1 = [&](int k) { return 2 * (n + 1) + m + 1 + k; };
  std::vector<std::vector<int>> faces;
  // Loops run counter-clockwise seen from outside the body, so the bottom strips turn the opposite
  // way to the top ones. New faces must keep this.
  for (int k = 0; k < n; ++k) faces.push_back({b0(k), b1(k), b1(k + 1), b0(k + 1)});
  for (int k = 0; k < m; ++k) faces.push_back({t0(k), t0(k + 1), t1(k + 1), t1(k)});
  // The two side polygons pass through every strip point; otherwise the strips' short edges would
  // have no matching edge here.
  std::vector<int> front, back;
  for (int k = 0; k <= n; ++k) front.push_back(b0(k));
  for (int k = m; k >= 0; --k) front.push_back(t0(k));
  for (int k = n; k >= 0; --k) back.push_back(b1(k));
  for (int k = 0; k <= m; ++k) back.push_back(t1(k));
  faces.push_back(front);
  faces.push_back(back);
  faces.push_back({b0(n), b1(n), t1(m), t0(m)});
  faces.push_back({b1(0), b0(0), t0(0), t1(0)});
  std::vector<std::vector<std::vector<int>>> volumes{faces};
  if (secondBox) {
    const int e = static_cast<int>(p.size()), f = e + 1, g = e + 2, h = e + 3;
    p.emplace_back(2 * x, 0, 0);
    p.emplace_back(2 * x, y, 0);
    p.emplace_back(2 * x, 0, z);
    p.emplace_back(2 * x, y, z);
    // The second volume reuses four points of the first and walks their common face in the reverse
    // direction, which is outward for its own side.
    const int a = b0(n), b = b1(n), c = t0(m), d = t1(m);
    volumes.push_back({{a, c, d, b}, {e, f, h, g}, {a, e, g, c}, {b, d, h, f}, {a, b, f, e}, {c, g, h, d}});
  }
  ZelBody* body = ZelTopTools::CreatePolyhedronBody(ioFactory, p, volumes);
  if (body && exact) ZelPQxTopTools::SetExactTopology(*body, true);
  return body;
}

// The list counts from 1, so an index of 0 or less gives null as well.
ZelVolume* ZelGCShape::Volume(const ZelBody& iBody, int iIndex) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  return iIndex >= 1 && volumes.Size() >= iIndex ? volumes[iIndex] : nullptr;
}

std::vector<ZelFace*> ZelGCShape::FacesAtZ(const ZelBody& iBody, double iZ) {
  std::vector<ZelFace*> faces;
  ZelVolume* volume = Volume(iBody);
  if (!volume) return faces;
  ZelListPtrZelFace all;
  volume->GetFaces(all);
  for (ZelFace* f : all) {
    const ZelMathBox b = f->GetBoundingBox();
    // The comparison has no tolerance: pass the very double that the plane was built with. Sloping
    // faces fail one of the two tests.
    if (b.Low().z == iZ && b.High().z == iZ) faces.push_back(f);
  }
  std::sort(faces.begin(), faces.end(),
            [](ZelFace* a, ZelFace* b) { return a->GetBoundingBox().Low().x < b->GetBoundingBox().Low().x; });
  return faces;
}

ZelEdge* ZelGCShape::EdgeAtY(const ZelFace& iFace, bool iHighY) {
  ZelEdge* best = nullptr;
  double bestY = 0;
  const ZelLoop* loop = iFace.GetLoop(0);
  for (int k = 0; k < loop->GetEdgeCount(); ++k) {
    ZelEdge* e = loop->GetEdge(k);
    const double ya = e->GetStart()->GetPoint().y, yb = e->GetEnd()->GetPoint().y;
    // Only edges with exactly equal end heights in y count. The strict comparison below keeps the
    // first of equal candidates, and a face without such an edge gives null.
    if (ya != yb) continue;
    if (!best || (iHighY ? ya > bestY : ya < bestY)) {
      best = e;
      bestY = ya;
    }
  }
  return best;
}

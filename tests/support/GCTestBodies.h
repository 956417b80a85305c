#pragma once
// Bodies of the generalized-cylinder tests: a frustum (a box when the top is the bottom)
// with its bottom split into strips along x and its top likewise, optionally with a
// second box beyond x = X that shares the face x = X; and look-ups of its faces and
// edges by position.
#include <algorithm>
#include <cmath>
#include <vector>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelPQxTopTools.h"
#include "ZelTopTools.h"

namespace gctest {

struct Shape {
  double x = 10, y = 10, z = 10;
  double topX = -1, topY = -1;  // negative: the top is the bottom
  int bottomStrips = 1, topStrips = 1;
  bool secondBox = false;
  bool exact = true;
};

inline ZelBody* MakeBody(ZelGeoFactory& ioFactory, const Shape& iShape) {
  const int n = std::max(iShape.bottomStrips, 1), m = std::max(iShape.topStrips, 1);
  const double tx = iShape.topX > 0 ? iShape.topX : iShape.x, ty = iShape.topY > 0 ? iShape.topY : iShape.y;
  const double x0 = 0.5 * (iShape.x - tx), y0 = 0.5 * (iShape.y - ty);
  std::vector<ZelMathPoint> p;
  for (int k = 0; k <= n; ++k) p.emplace_back(iShape.x * k / n, 0, 0);             // bottom, y = 0
  for (int k = 0; k <= n; ++k) p.emplace_back(iShape.x * k / n, iShape.y, 0);      // bottom, y = Y
  for (int k = 0; k <= m; ++k) p.emplace_back(x0 + tx * k / m, y0, iShape.z);      // top, low y
  for (int k = 0; k <= m; ++k) p.emplace_back(x0 + tx * k / m, y0 + ty, iShape.z); // top, high y
  auto b0 = [&](int k) { return k; };
  auto b1 = [&](int k) { return n + 1 + k; };
  auto t0 = [&](int k) { return 2 * (n + 1) + k; };
  auto t1 = [&](int k) { return 2 * (n + 1) + m + 1 + k; };
  std::vector<std::vector<int>> faces;
  for (int k = 0; k < n; ++k) faces.push_back({b0(k), b1(k), b1(k + 1), b0(k + 1)});
  for (int k = 0; k < m; ++k) faces.push_back({t0(k), t0(k + 1), t1(k + 1), t1(k)});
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
  if (iShape.secondBox) {
    const int base = static_cast<int>(p.size());
    p.emplace_back(2 * iShape.x, 0, 0);
    p.emplace_back(2 * iShape.x, iShape.y, 0);
    p.emplace_back(2 * iShape.x, 0, iShape.z);
    p.emplace_back(2 * iShape.x, iShape.y, iShape.z);
    const int a = b0(n), b = b1(n), c = t0(m), d = t1(m), e = base, f = base + 1, g = base + 2, h = base + 3;
    volumes.push_back({{a, c, d, b}, {e, f, h, g}, {a, e, g, c}, {b, d, h, f}, {a, b, f, e}, {c, g, h, d}});
  }
  ZelBody* body = ZelTopTools::CreatePolyhedronBody(ioFactory, p, volumes);
  if (body && iShape.exact) ZelPQxTopTools::SetExactTopology(*body, true);
  return body;
}

inline ZelVolume* Volume(const ZelBody& iBody, int iIndex = 1) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  return volumes.Size() >= iIndex ? volumes[iIndex] : nullptr;
}

// The faces of the first volume lying in the plane z = iZ, in order of their x.
inline std::vector<ZelFace*> FacesAtZ(const ZelBody& iBody, double iZ) {
  ZelListPtrZelFace all;
  Volume(iBody)->GetFaces(all);
  std::vector<ZelFace*> faces;
  for (ZelFace* f : all) {
    const ZelMathBox b = f->GetBoundingBox();
    if (b.Low().z == iZ && b.High().z == iZ) faces.push_back(f);
  }
  std::sort(faces.begin(), faces.end(),
            [](ZelFace* a, ZelFace* b) { return a->GetBoundingBox().Low().x < b->GetBoundingBox().Low().x; });
  return faces;
}

// The edge of a face's outer loop that lies at y = iY, the lowest in y or the highest.
inline ZelEdge* EdgeAtY(const ZelFace* iFace, bool iHighY) {
  ZelEdge* best = nullptr;
  double bestY = 0;
  const ZelLoop* loop = iFace->GetLoop(0);
  for (int k = 0; k < loop->GetEdgeCount(); ++k) {
    ZelEdge* e = loop->GetEdge(k);
    const double ya = e->GetStart()->GetPoint().y, yb = e->GetEnd()->GetPoint().y;
    if (ya != yb) continue;
    if (!best || (iHighY ? ya > bestY : ya < bestY)) {
      best = e;
      bestY = ya;
    }
  }
  return best;
}

}  // namespace gctest

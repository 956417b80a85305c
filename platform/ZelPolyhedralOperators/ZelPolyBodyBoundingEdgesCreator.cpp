/*
 * Finds the open border of a polyhedral body and stores it on the body as polyline edges. Run
 * first merges the triangles of all faces over one welded point array, then picks the bars with a
 * single triangle and chains them into point-index sequences, and last turns each sequence into
 * coordinates for MakeEdge. The two helpers share no state: the point count that goes into
 * ChainBoundary has to be that of the array the triangles were remapped to.
 */
#include "ZelPolyBodyBoundingEdgesCreator.h"
#include <algorithm>
#include <cstdint>
#include "ZelPolyBars.h"
#include "ZelPolyBody.h"
#include "ZelPolyPointWelder.h"

HRESULT ZelPolyBodyBoundingEdgesCreator::MergedGeometry(const ZelPolyBody& iBody, std::vector<ZelMathPoint>& oPoints,
                                                        std::vector<Triangle>& oTriangles) {
  oPoints.clear();
  oTriangles.clear();
  std::vector<ZelMathPoint> raw;
  std::vector<int> faceOf;
  for (int f = 0; f < iBody.GetFaceCount(); ++f) {
    const ZelPolyFace* face = iBody.GetFace(f);
    const ZelIPolyMesh* mesh = face ? face->GetMesh() : nullptr;
    if (!mesh) continue;
    const int offset = static_cast<int>(raw.size());
    const auto& points = mesh->GetPoints();
    for (const auto& t : mesh->GetTriangles()) {
      for (int v : t)
        if (v < 0 || static_cast<size_t>(v) >= points.size()) return E_INVALIDARG;
      // Indices are moved past the points of earlier faces: if face 0 brought 4 points, triangle
      // {0, 1, 2} of face 1 becomes {4, 5, 6}. The offset is therefore read before this face's
      // points are appended.
      oTriangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    }
    raw.insert(raw.end(), points.begin(), points.end());
    faceOf.insert(faceOf.end(), points.size(), f);
  }
  std::vector<int> index;
  ZelPolyPointWelder::WeldAcross(raw, faceOf, oPoints, index);
  // From here on the triangles refer to oPoints; until this step they index the unwelded array.
  for (Triangle& t : oTriangles)
    for (int& v : t) v = index[static_cast<size_t>(v)];
  return S_OK;
}

void ZelPolyBodyBoundingEdgesCreator::ChainBoundary(const std::vector<Triangle>& iTriangles, int iPointCount,
                                                    std::vector<std::vector<int>>& oChains) {
  oChains.clear();
  ZelPolyBars bars;
  ZelPolyBarsExtractor::Run(iTriangles, iPointCount, bars);
  // Boundary half-edges a -> b in the direction of their triangle, and the count of
  // boundary bars at each point.
  std::vector<std::pair<int, int>> half;
  std::vector<int> degree(static_cast<size_t>(iPointCount), 0);
  for (const ZelPolyBar& bar : bars.GetBars()) {
    if (bar.GetTriangleCount() != 1) continue;
    const int a = bar.forward ? bar.low : bar.high, b = bar.forward ? bar.high : bar.low;
    half.emplace_back(a, b);
    ++degree[static_cast<size_t>(a)];
    ++degree[static_cast<size_t>(b)];
  }
  std::sort(half.begin(), half.end());
  std::vector<char> used(half.size(), 0);
  // First half-edge leaving a, found by binary search, so half must stay sorted by start point.
  auto outgoing = [&](int a) {
    return std::lower_bound(half.begin(), half.end(), std::pair<int, int>{a, INT32_MIN}) - half.begin();
  };
  // Chains start at the points where more than two boundary bars meet, then the loops.
  auto walk = [&](size_t first) {
    std::vector<int> chain{half[first].first};
    size_t h = first;
    for (;;) {
      used[h] = 1;
      const int b = half[h].second;
      chain.push_back(b);
      // A chain ends when it closes on its start or reaches a point where the number of boundary
      // bars is not two. Triangles {0,1,2} and {0,2,3} give 0, 1, 2, 3, 0, since bar 0-2 has two
      // triangles and is left out.
      if (b == chain.front() || degree[static_cast<size_t>(b)] != 2) break;
      size_t next = static_cast<size_t>(outgoing(b));
      while (next < half.size() && half[next].first == b && used[next]) ++next;
      // Both bars at b can run into it when neighbouring triangles are oriented differently; the
      // chain then ends open.
      if (next >= half.size() || half[next].first != b) break;
      h = next;
    }
    oChains.push_back(std::move(chain));
  };
  // Branch points go first: a walk begun midway along a chain would stop at the branch and leave
  // the part before it as a separate chain.
  for (size_t h = 0; h < half.size(); ++h)
    if (!used[h] && degree[static_cast<size_t>(half[h].first)] != 2) walk(h);
  for (size_t h = 0; h < half.size(); ++h)
    if (!used[h]) walk(h);
}

HRESULT ZelPolyBodyBoundingEdgesCreator::Run(ZelPolyBody* ioBody, void*, void*) {
  if (!ioBody) {
    ZEL_DIAG_NULL(ioBody);
    return E_INVALIDARG;
  }
  std::vector<ZelMathPoint> points;
  std::vector<Triangle> triangles;
  if (HRESULT hr = MergedGeometry(*ioBody, points, triangles); hr < 0) {
    ZEL_DIAG_ERROR("a triangle refers to a point that does not exist");
    return hr;
  }
  std::vector<std::vector<int>> chains;
  ChainBoundary(triangles, static_cast<int>(points.size()), chains);
  // Old edges go only after the geometry has been accepted, so an invalid triangle leaves them in
  // place.
  ioBody->RemoveEdges();
  for (const auto& chain : chains) {
    std::vector<ZelMathPoint> polyline;
    polyline.reserve(chain.size());
    for (int v : chain) polyline.push_back(points[static_cast<size_t>(v)]);
    ioBody->MakeEdge(std::move(polyline));
  }
  return S_OK;
}

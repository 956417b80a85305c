/*
 * Builds small triangle meshes as plain point and index lists and turns them into platform meshes
 * and polyhedral bodies. The shape functions return a Mesh by value, which can be joined, split or
 * edited before MakeMesh or MakePolyBody hands it to the platform classes. The order of a
 * triangle's points gives its orientation, and closed shapes face outward unless asked otherwise.
 * Volume relies on this, as its sign follows the orientation.
 */
#pragma once
// Triangle meshes of the polyhedral operator tests.
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>
#include "NoxSharedPtr.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshImpl.h"

namespace zel_poly_test {

constexpr double kPi = 3.14159265358979323846;

// Triangles hold indices into points, counted from 0. Code that removes or reorders points must
// renumber the triangles, while removing a triangle needs no other change.
struct Mesh {
  std::vector<ZelMathPoint> points;
  std::vector<ZelIPolyMesh::Triangle> triangles;
};

// Icosphere of radius iRadius about iCentre, outward; 20 * 4^iLevels triangles.
inline Mesh Sphere(double iRadius, int iLevels, ZelMathPoint iCentre = {0, 0, 0}) {
  // With the golden ratio t, the twelve points are the corners of a regular icosahedron. They all
  // lie at distance sqrt(1 + t * t) from the origin, and unit() then brings them to 1.
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<ZelMathPoint> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                 {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  std::vector<ZelIPolyMesh::Triangle> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                           {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                           {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                           {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  auto unit = [](ZelMathPoint q) {
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    return ZelMathPoint(q.x / n, q.y / n, q.z / n);
  };
  for (auto& q : p) q = unit(q);
  // Each pass replaces a triangle by four: level 2 gives 20 * 16 = 320 triangles and level 4 gives
  // 5120.
  for (int l = 0; l < iLevels; ++l) {
    std::map<std::pair<int, int>, int> mid;
    auto middle = [&](int a, int b) {
      // The smaller index goes first, so the two triangles beside a bar find the same key and
      // share one midpoint. Without this the points would be doubled and the sphere would be open
      // along every bar.
      const auto key = std::minmax(a, b);
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      const ZelMathPoint pa = p[static_cast<size_t>(a)], pb = p[static_cast<size_t>(b)];
      p.push_back(unit(ZelMathPoint((pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2)));
      return mid[key] = static_cast<int>(p.size()) - 1;
    };
    std::vector<ZelIPolyMesh::Triangle> g;
    for (const auto& tri : f) {
      // The midpoints a, b and c lie on the bars from corner 0 to 1, 1 to 2 and 2 to 0. The three
      // corner triangles and the middle one all keep the winding of the parent.
      const int a = middle(tri[0], tri[1]), b = middle(tri[1], tri[2]), c = middle(tri[2], tri[0]);
      g.push_back({tri[0], a, c});
      g.push_back({tri[1], b, a});
      g.push_back({tri[2], c, b});
      g.push_back({a, b, c});
    }
    f.swap(g);
  }
  // Radius and centre are applied last, because unit() works only for points around the origin.
  for (auto& q : p) q = ZelMathPoint(iCentre.x + q.x * iRadius, iCentre.y + q.y * iRadius, iCentre.z + q.z * iRadius);
  return {p, f};
}

// Closed box [lo, hi], outward, two triangles per side.
inline Mesh Box(ZelMathPoint lo, ZelMathPoint hi) {
  Mesh m;
  // The bits of i choose the low or high value of x, y and z. For example i = 5 is binary 101 and
  // gives hi.x, lo.y, hi.z.
  for (int i = 0; i < 8; ++i) m.points.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
  // Each row goes round one side counter-clockwise seen from outside, so both triangles cut from
  // it face outward.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    m.triangles.push_back({q[0], q[1], q[2]});
    m.triangles.push_back({q[0], q[2], q[3]});
  }
  return m;
}

// Closed box [lo, hi] with iN x iN squares per side (outward, or inward when iInward).
inline Mesh GridBox(ZelMathPoint lo, ZelMathPoint hi, int iN, bool iInward) {
  Mesh m;
  // Places u and v on the two axes that follow axis in cyclic order. That makes u, v and axis
  // right-handed for all three axes, so one winding rule serves every side.
  auto at = [&](int axis, double u, double v, double w) {
    double c[3];
    c[axis] = w;
    c[(axis + 1) % 3] = u;
    c[(axis + 2) % 3] = v;
    return ZelMathPoint(c[0], c[1], c[2]);
  };
  const double l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
  std::map<std::tuple<double, double, double>, int> index;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const int a = (axis + 1) % 3, b = (axis + 2) % 3;
      std::vector<int> ids;
      for (int j = 0; j <= iN; ++j)
        for (int i = 0; i <= iN; ++i) {
          const ZelMathPoint p =
              at(axis, l[a] + (h[a] - l[a]) * i / iN, l[b] + (h[b] - l[b]) * j / iN, side ? h[axis] : l[axis]);
          // Points on box edges and corners are reached from two or three sides. When the
          // coordinates are exactly equal, emplace keeps the first entry and its index is used
          // again, which joins the sides. A unit box with iN = 2 gets 26 points instead of 6 * 9 =
          // 54.
          auto [it, added] = index.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<int>(m.points.size()));
          if (added) m.points.push_back(p);
          ids.push_back(it->second);
        }
      // Unflipped triangles face along the positive axis. That is outward on the high side and
      // inward on the low side, so the low side is flipped for an outward box and the high side
      // for an inward one.
      const bool flip = (side == 0) != iInward;
      for (int j = 0; j < iN; ++j)
        for (int i = 0; i < iN; ++i) {
          const int q = j * (iN + 1) + i;
          const int p00 = ids[q], p10 = ids[q + 1], p01 = ids[q + iN + 1], p11 = ids[q + iN + 2];
          if (!flip) {
            m.triangles.push_back({p00, p10, p11});
            m.triangles.push_back({p00, p11, p01});
          } else {
            m.triangles.push_back({p00, p11, p10});
            m.triangles.push_back({p00, p01, p11});
          }
        }
    }
  return m;
}

// A square torus: the box [0, 5] x [0, 5] x [0, 1] without the column [1, 4] x [1, 4].
inline Mesh Frame() {
  Mesh m;
  const double xs[4] = {0, 1, 4, 5};
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) m.points.push_back({xs[i], xs[j], static_cast<double>(k)});
  // Must match the order in which the points were added: i fastest, then j, then k. For example
  // at(1, 2, 1) = (4 + 2) * 4 + 1 = 25.
  auto at = [](int i, int j, int k) { return (k * 4 + j) * 4 + i; };
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      // The middle cell is the hole. The other eight cells give 32 triangles and the 16 wall
      // segments another 32, 64 in all on 32 points.
      if (i == 1 && j == 1) continue;
      // Bottom (down) and top (up).
      m.triangles.push_back({at(i, j, 0), at(i + 1, j + 1, 0), at(i + 1, j, 0)});
      m.triangles.push_back({at(i, j, 0), at(i, j + 1, 0), at(i + 1, j + 1, 0)});
      m.triangles.push_back({at(i, j, 1), at(i + 1, j, 1), at(i + 1, j + 1, 1)});
      m.triangles.push_back({at(i, j, 1), at(i + 1, j + 1, 1), at(i, j + 1, 1)});
    }
  // Walls along the outer ring (facing out) and the inner ring (facing the hole): each
  // ring as a loop of corners, counter-clockwise seen from above.
  const int outer[12][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1}};
  // Both rings name every grid point they pass, so the wall bars coincide with the bars of the
  // bottom and top cells and the surface closes.
  const int inner[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};  // clockwise: its walls face the hole
  auto walls = [&](const int (*ring)[2], int n) {
    for (int s = 0; s < n; ++s) {
      const int* a = ring[s];
      // The modulo joins the last corner to the first. Each wall faces to the right of the
      // direction from a to b, which is why the two rings run in opposite directions.
      const int* b = ring[(s + 1) % n];
      m.triangles.push_back({at(a[0], a[1], 0), at(b[0], b[1], 0), at(b[0], b[1], 1)});
      m.triangles.push_back({at(a[0], a[1], 0), at(b[0], b[1], 1), at(a[0], a[1], 1)});
    }
  };
  walls(outer, 12);
  walls(inner, 4);
  return m;
}

// Adds the signed volumes of the tetrahedra between the origin and each triangle. The sum is the
// enclosed volume only for a closed, consistently oriented mesh; it is positive when the mesh
// faces outward and negative when inward.
inline double Volume(const Mesh& iMesh) {
  double v = 0.0;
  for (const auto& t : iMesh.triangles) {
    const ZelMathVector a = iMesh.points[static_cast<size_t>(t[0])].AsVector();
    const ZelMathVector b = iMesh.points[static_cast<size_t>(t[1])].AsVector();
    const ZelMathVector c = iMesh.points[static_cast<size_t>(t[2])].AsVector();
    v += a.Dot(b.Cross(c)) / 6.0;
  }
  return v;
}

inline nox::SharedPtr<ZelPolyMeshImpl> MakeMesh(const Mesh& iMesh) {
  auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
  mesh->SetGeometry(iMesh.points, iMesh.triangles);
  return mesh;
}

// A polyhedral body with one face per mesh.
inline nox::SharedPtr<ZelPolyBody> MakePolyBody(const std::vector<Mesh>& iFaces) {
  auto body = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  // The temporary mesh from MakeMesh lives until MakeFace returns, so anything the body needs from
  // it must be taken during that call.
  for (const Mesh& m : iFaces) body->MakeFace(MakeMesh(m).get());
  return body;
}

// The meshes one after the other in one mesh.
inline Mesh Joined(const std::vector<Mesh>& iMeshes) {
  Mesh out;
  for (const Mesh& m : iMeshes) {
    // Taken before the points are appended. After a mesh of 8 points, triangle {0, 2, 3} of the
    // next one becomes {8, 10, 11}. Coincident points are not merged, so touching meshes stay
    // unconnected.
    const int offset = static_cast<int>(out.points.size());
    out.points.insert(out.points.end(), m.points.begin(), m.points.end());
    for (const auto& t : m.triangles) out.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
  }
  return out;
}

// The triangles of iMesh split by iKeep into two meshes that share the points.
template <class Pred>
inline std::array<Mesh, 2> Split(const Mesh& iMesh, Pred iKeep) {
  // Both parts get the full point list, so the triangle indices stay valid unchanged, and a part
  // may hold points that it does not use. The predicate receives a triangle's index, and true
  // sends it to the first part.
  std::array<Mesh, 2> out{Mesh{iMesh.points, {}}, Mesh{iMesh.points, {}}};
  for (size_t t = 0; t < iMesh.triangles.size(); ++t) out[iKeep(t) ? 0 : 1].triangles.push_back(iMesh.triangles[t]);
  return out;
}

}  // namespace zel_poly_test

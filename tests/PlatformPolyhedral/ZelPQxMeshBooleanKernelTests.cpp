// The surface clip that sends only the triangles near the clipper through the
// corefinement, checked against the clip of the whole surface and against areas
// computed by hand.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>
#include "ZelPQxCreateTopRelimitBodyTestHelpers.h"
#include "ZelPQxMeshBooleanKernel.h"

namespace {

using ZelMeshBoolean::Mesh;

// A sheet z = f(x, y) on an n x n grid over [x0, x1] x [y0, y1], two triangles a cell,
// origins by the cell's column parity.
template <class F>
Mesh Sheet(double x0, double x1, double y0, double y1, int n, F f) {
  Mesh m;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const double x = x0 + (x1 - x0) * i / n, y = y0 + (y1 - y0) * j / n;
      m.points.emplace_back(x, y, f(x, y));
    }
  auto at = [&](int i, int j) { return j * (n + 1) + i; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      m.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      m.origins.push_back(i % 2);
      m.origins.push_back(i % 2);
    }
  return m;
}

// Closed box [lo, hi]^3 (iInward: reversed, to bound a cavity).
void AddBox(Mesh& ioMesh, const ZelMathPoint& lo, const ZelMathPoint& hi, bool iInward) {
  const int base = static_cast<int>(ioMesh.points.size());
  for (int i = 0; i < 8; ++i)
    ioMesh.points.emplace_back(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    std::array<int, 3> a{base + q[0], base + q[1], base + q[2]}, b{base + q[0], base + q[2], base + q[3]};
    if (iInward) {
      std::swap(a[1], a[2]);
      std::swap(b[1], b[2]);
    }
    ioMesh.triangles.push_back(a);
    ioMesh.triangles.push_back(b);
    ioMesh.origins.push_back(100);
    ioMesh.origins.push_back(100);
  }
}

double Area(const Mesh& iMesh) {
  double area = 0.0;
  for (const auto& t : iMesh.triangles) {
    const ZelMathPoint a = iMesh.points[static_cast<size_t>(t[0])], b = iMesh.points[static_cast<size_t>(t[1])],
                       c = iMesh.points[static_cast<size_t>(t[2])];
    area += 0.5 * (b - a).Cross(c - a).Norm();
  }
  return area;
}

// The triangles as coordinates and origin, each turned to start at its least corner, sorted.
std::vector<std::array<double, 10>> Canonical(const Mesh& iMesh) {
  std::vector<std::array<double, 10>> all;
  for (size_t t = 0; t < iMesh.triangles.size(); ++t) {
    std::array<std::array<double, 3>, 3> c;
    for (size_t k = 0; k < 3; ++k) {
      const ZelMathPoint& p = iMesh.points[static_cast<size_t>(iMesh.triangles[t][k])];
      c[k] = {p.x, p.y, p.z};
    }
    const size_t first = static_cast<size_t>(std::min_element(c.begin(), c.end()) - c.begin());
    std::array<double, 10> key{};
    for (size_t k = 0; k < 3; ++k)
      for (size_t a = 0; a < 3; ++a) key[3 * k + a] = c[(first + k) % 3][a];
    key[9] = iMesh.origins[t];
    all.push_back(key);
  }
  std::sort(all.begin(), all.end());
  return all;
}

TEST(ZelMeshBooleanClipSurface, GivesTheClipOfTheWholeSurface) {
  constexpr double kPi = zel_boolean_test::kPi;
  // A hexagon fan of radius 1 about the origin (z = 0) clipped by |x| <= 0.7: the band
  // meets the centre in two pieces (the fan grows whole); the two tips beyond |x| = 0.7
  // are triangles of base 2 * 0.3 * tan(60) and height 0.3.
  Mesh fan;
  fan.points.emplace_back(0, 0, 0);
  for (int k = 0; k < 6; ++k) fan.points.emplace_back(std::cos(k * kPi / 3), std::sin(k * kPi / 3), 0.0);
  for (int k = 0; k < 6; ++k) {
    fan.triangles.push_back({0, 1 + k, 1 + (k + 1) % 6});
    fan.origins.push_back(k);
  }
  Mesh slab;
  AddBox(slab, {-0.7, -2, -1}, {0.7, 2, 1}, false);
  const double fanArea = 1.5 * std::sqrt(3.0) - 2 * 0.3 * 0.3 * std::sqrt(3.0);

  // A wavy sheet through the unit box (many pieces away from the box, inside and out).
  const Mesh wave = Sheet(-0.5, 1.5, -0.5, 1.5, 120,
                          [](double x, double y) { return 0.5 + 0.3 * std::sin(7 * x) * std::cos(5 * y); });
  Mesh unit;
  AddBox(unit, {0, 0, 0}, {1, 1, 1}, false);
  // A flat sheet z = 0.5 through a box with a cavity: the cavity's part goes, as does
  // the part outside; area 2 * 2 - 1 * 1.
  const Mesh flat = Sheet(-2, 2, -2, 2, 64, [](double, double) { return 0.5; });
  Mesh hollow;
  AddBox(hollow, {-1, -1, 0}, {1, 1, 1}, false);
  AddBox(hollow, {-0.5, -0.5, 0.25}, {0.5, 0.5, 0.75}, true);
  // A closed sphere of radius 1 about a box corner: one eighth stays.
  const Mesh sphere = zel_boolean_test::Sphere(1.0, 4);
  Mesh corner;
  AddBox(corner, {0, 0, 0}, {2, 2, 2}, false);

  struct Case {
    const char* name;
    const Mesh& surface;
    const Mesh& clipper;
    double area;  // < 0: compared with the whole clip only
  };
  const Case cases[] = {{"hexagon fan by a slab", fan, slab, fanArea},
                        {"wavy sheet by the unit box", wave, unit, -1.0},
                        {"flat sheet by a box with a cavity", flat, hollow, 3.0},
                        {"sphere by a box at its centre", sphere, corner, Area(sphere) / 8.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh band, whole;
    std::string error;
    ASSERT_TRUE(ZelMeshBoolean::ClipSurface(c.surface, c.clipper, band, error)) << error;
    ASSERT_TRUE(ZelMeshBoolean::ClipSurfaceWhole(c.surface, c.clipper, whole, error)) << error;
    ASSERT_FALSE(band.IsEmpty());
    EXPECT_EQ(band.points.size(), whole.points.size());
    EXPECT_EQ(Canonical(band), Canonical(whole));
    if (c.area >= 0.0) {
      EXPECT_NEAR(Area(band), c.area, 1e-12 * (1.0 + c.area));
    }
    for (const auto& t : band.triangles)
      for (int v : t) ASSERT_TRUE(v >= 0 && static_cast<size_t>(v) < band.points.size());
  }
}

TEST(ZelMeshBooleanClipSurface, SurfacesItCannotSplitGoWholeThroughTheClip) {
  Mesh unit;
  AddBox(unit, {0, 0, 0}, {1, 1, 1}, false);
  // Two fans touching at one vertex (a bow tie), and a sheet with an unused point: both
  // take the whole clip and give what it gives.
  Mesh bowTie;
  bowTie.points = {{0.5, 0.5, 0.5}, {0.9, 0.4, 0.5}, {0.9, 0.6, 0.5}, {0.1, 0.6, 0.5}, {0.1, 0.4, 0.5}};
  bowTie.triangles = {{0, 1, 2}, {0, 3, 4}};
  bowTie.origins = {0, 1};
  Mesh unused = Sheet(-0.5, 1.5, -0.5, 1.5, 8, [](double, double) { return 0.5; });
  unused.points.emplace_back(5.0, 5.0, 5.0);
  for (const Mesh* surface : {&bowTie, &unused}) {
    Mesh band, whole;
    std::string bandError, wholeError;
    const bool bandOk = ZelMeshBoolean::ClipSurface(*surface, unit, band, bandError);
    const bool wholeOk = ZelMeshBoolean::ClipSurfaceWhole(*surface, unit, whole, wholeError);
    EXPECT_EQ(bandOk, wholeOk);
    EXPECT_EQ(bandError, wholeError);
    EXPECT_EQ(band.points.size(), whole.points.size());
    EXPECT_EQ(band.triangles, whole.triangles);
  }
  // Refused inputs keep their messages.
  Mesh degenerate = Sheet(0, 1, 0, 1, 2, [](double, double) { return 0.5; });
  degenerate.triangles[0][1] = degenerate.triangles[0][0];
  Mesh result;
  std::string error;
  EXPECT_FALSE(ZelMeshBoolean::ClipSurface(degenerate, unit, result, error));
  EXPECT_EQ(error, "degenerate triangle");
  EXPECT_FALSE(ZelMeshBoolean::ClipSurface(Mesh(), unit, result, error));
  EXPECT_EQ(error, "empty mesh");
  Mesh open = Sheet(0, 1, 0, 1, 2, [](double, double) { return 0.5; });
  EXPECT_FALSE(ZelMeshBoolean::ClipSurface(Sheet(-1, 2, -1, 2, 4, [](double, double) { return 0.5; }), open, result,
                                           error));
  EXPECT_EQ(error, "mesh is not closed");
}

}  // namespace

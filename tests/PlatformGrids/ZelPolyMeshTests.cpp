/*
 * Holds the mesh checker, the bar extractor, the mass measures and the OBJ and STL writers to
 * results known beforehand. Hand-made tetrahedra and boxes give numbers that can be worked on
 * paper, while torus meshes give large inputs to compare with analytic values, with an ordered map
 * or with the source mesh itself. Triangles are index triples whose winding tells the outer side,
 * and many expectations rest on that winding. Calls report through a result code, so a test
 * asserts S_OK before it reads an output, and open, inward or out-of-range meshes must be refused.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unistd.h>
#include <fstream>
#include <map>
#include <optional>
#include <tbb/global_control.h>
#include <sstream>
#include "GridTestFields.h"
#include "ZelPolyBars.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelPolyMeshWriters.h"

using namespace gridtest;
using Triangle = ZelIPolyMesh::Triangle;

namespace {

const std::vector<ZelMathPoint> kTetraPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Wound outward: {0, 2, 1} lies on z = 0 and its normal points to -z. Each of the six bars is run
// once in each direction, which is what makes the mesh closed; the cases below break this one face
// at a time.
const std::vector<Triangle> kTetra = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// Axis-aligned box with outward triangles.
nox::SharedPtr<ZelIPolyMesh> BoxMesh(const ZelMathPoint& iLow, const ZelMathPoint& iHigh) {
  std::vector<ZelMathPoint> p;
  // The bits of i choose the corner: bit 0 takes the high x, bit 1 the high y, bit 2 the high z.
  // Corner 5 (binary 101) is (high x, low y, high z).
  for (int i = 0; i < 8; ++i)
    p.emplace_back(i & 1 ? iHigh.x : iLow.x, i & 2 ? iHigh.y : iLow.y, i & 4 ? iHigh.z : iLow.z);
  // The quads use that corner numbering and go round each side so that the normal points out;
  // reordering either the corners or a quad turns faces inward. The sides come as low z, high z,
  // low y, high y, low x, high x.
  const int q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<Triangle> t;
  for (const auto& f : q) {
    // Both halves keep the quad's direction and share the diagonal f[0]-f[2], run once each way,
    // so the box comes out closed with 12 triangles.
    t.push_back({f[0], f[1], f[2]});
    t.push_back({f[0], f[2], f[3]});
  }
  auto mesh = NewMesh();
  mesh->SetGeometry(p, t);
  return mesh;
}

struct CheckCase {
  const char* name;
  std::vector<Triangle> triangles;
  int boundary, nonManifold, misoriented, degenerate, edges;
  bool closed;
};

TEST(ZelPolyMeshChecker, ClassifiesEveryBar) {
  // Expected counts follow from the uses of each bar. Without {1, 2, 3} its three bars have one
  // use left, so 3 are boundary; flipped, the same bars run twice in one direction, so 3 are
  // misoriented. In the third-face case bar 0-1 has three uses and counts as non-manifold only,
  // while 1-2 and 0-2 are boundary. The degenerate {1, 1, 2} adds uses to bar 1-2, taking it past
  // two, but 1-1 does not become a seventh edge.
  const CheckCase cases[] = {
      {"Tetrahedron", kTetra, 0, 0, 0, 0, 6, true},
      {"OneFaceMissing", {kTetra[0], kTetra[1], kTetra[2]}, 3, 0, 0, 0, 6, false},
      {"OneFaceFlipped", {kTetra[0], kTetra[1], kTetra[2], {1, 3, 2}}, 0, 0, 3, 0, 6, false},
      {"ThreeFacesOnABar", {{0, 1, 2}, {1, 0, 3}, {0, 1, 3}}, 2, 1, 0, 0, 5, false},
      {"Degenerate", {kTetra[0], kTetra[1], kTetra[2], kTetra[3], {1, 1, 2}}, 0, 1, 0, 1, 6, false},
  };
  for (const CheckCase& c : cases) {
    ZelPolyMeshCheckReport report;
    ASSERT_EQ(ZelPolyMeshChecker::Run(c.triangles, 4, report), S_OK) << c.name;
    EXPECT_EQ(report.boundaryEdgeCount, c.boundary) << c.name;
    EXPECT_EQ(report.nonManifoldEdgeCount, c.nonManifold) << c.name;
    EXPECT_EQ(report.misorientedEdgeCount, c.misoriented) << c.name;
    EXPECT_EQ(report.degenerateTriangleCount, c.degenerate) << c.name;
    EXPECT_EQ(report.edgeCount, c.edges) << c.name;
    EXPECT_EQ(report.IsClosed(), c.closed) << c.name;
  }
  ZelPolyMeshCheckReport report;
  ASSERT_EQ(ZelPolyMeshChecker::Run(kTetra, 4, report), S_OK);
  // Vertices less edges plus triangles: 4 - 6 + 4 = 2, the value for a closed surface without
  // handles.
  EXPECT_EQ(report.GetEulerCharacteristic(), 2);
  // With 3 vertices the valid indices are 0 to 2, so the tetrahedron's index 3 must be refused.
  EXPECT_EQ(ZelPolyMeshChecker::Run(kTetra, 3, report), E_INVALIDARG);
  ZelPolyBars bars;
  EXPECT_EQ(ZelPolyBarsExtractor::Run({{0, 1, -1}}, 4, bars), E_INVALIDARG);
  EXPECT_EQ(bars.GetBarCount(), 0);
}

struct InertiaCase {
  ZelMathPoint low, high;
};

// Density 1, about the centre: Ixx = V (b^2 + c^2) / 12 and so on, off-diagonal 0.
TEST(ZelPolyMeshMeasures, BoxInertiaFollowsTheFormula) {
  // Two of the boxes lie away from the origin, so moments taken about the origin instead of the
  // centre would not match. The second has sides 2, 1 and 0.5, hence v = 1 and Ixx = (1 + 0.25) /
  // 12.
  const InertiaCase cases[] = {{{0, 0, 0}, {1, 1, 1}}, {{1, 2, 3}, {3, 3, 3.5}}, {{-5, 7, 100}, {-4.5, 9, 103}}};
  for (const InertiaCase& c : cases) {
    const auto mesh = BoxMesh(c.low, c.high);
    ZelPolyMeshMassProperties m;
    ASSERT_EQ(ZelPolyMeshMeasures::Compute(*mesh, m), S_OK);
    const ZelMathVector s = c.high - c.low;
    const double v = s.x * s.y * s.z;
    EXPECT_NEAR(m.volume, v, 1e-12 * v);
    EXPECT_NEAR(m.area, 2 * (s.x * s.y + s.y * s.z + s.z * s.x), 1e-12 * v);
    EXPECT_NEAR(m.centre.DistanceTo(ZelMathBox(c.low, c.high).Center()), 0.0, 1e-12);
    const double expected[3] = {v * (s.y * s.y + s.z * s.z) / 12, v * (s.x * s.x + s.z * s.z) / 12,
                                v * (s.x * s.x + s.y * s.y) / 12};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.inertia(i, j), i == j ? expected[i] : 0.0, 1e-10) << i << j;
  }
}

TEST(ZelPolyMeshMeasures, RefuseOpenAndInwardMeshes) {
  auto mesh = NewMesh();
  ZelPolyMeshMassProperties m;
  // A marker value: both refused calls below must leave the caller's result untouched.
  m.volume = 7.0;
  mesh->SetGeometry(kTetraPoints, {kTetra[0], kTetra[1], kTetra[2]});
  EXPECT_EQ(ZelPolyMeshMeasures::Compute(*mesh, m), E_FAIL);
  std::vector<Triangle> inward = kTetra;
  // Swapping two corners turns every triangle round. All bars still have one use each way, so the
  // mesh is closed and consistent, and only its inward direction is left to refuse.
  for (auto& t : inward) std::swap(t[1], t[2]);
  mesh->SetGeometry(kTetraPoints, inward);
  EXPECT_EQ(ZelPolyMeshMeasures::Compute(*mesh, m), E_FAIL);
  EXPECT_EQ(m.volume, 7.0);
}

// The torus mesh against 2 pi^2 R r^2, its area 4 pi^2 R r and Izz = V (R^2 + 3 r^2 / 4).
TEST(ZelPolyMeshMeasures, TorusMeshMatchesTheAnalyticValues) {
  const TorusField torus(2.0, 0.5);
  // The torus reaches 2.5 in x and y and 0.5 in z, so the box leaves 0.1 free on each side and
  // does not cut the surface.
  const auto mesh = MeshOf(Kind::Sparse, ZelMathBox(-2.6, 2.6, -2.6, 2.6, -0.6, 0.6), 0.03, torus);
  ASSERT_TRUE(mesh);
  ZelPolyMeshMassProperties m;
  ASSERT_EQ(ZelPolyMeshMeasures::Compute(*mesh, m), S_OK);
  // With R = 2 and r = 0.5 the volume 2 pi^2 R r^2 is pi^2, and R r = 1 reduces the area to 4
  // pi^2.
  const double v = ZelPI * ZelPI;
  EXPECT_NEAR(m.volume / v, 1.0, 5e-3);
  EXPECT_NEAR(m.area / (4 * ZelPI * ZelPI), 1.0, 5e-3);
  EXPECT_NEAR(m.centre.DistanceTo({0, 0, 0}), 0.0, 1e-3);
  EXPECT_NEAR(m.inertia(2, 2) / (v * (4.0 + 0.75 * 0.25)), 1.0, 1e-2);
  // Across the axis the moment is V (R^2 / 2 + 5 r^2 / 8), here 2.15625 V.
  EXPECT_NEAR(m.inertia(0, 0) / (v * (2.0 + 5.0 / 8.0 * 0.25)), 1.0, 1e-2);
  EXPECT_NEAR(m.inertia(0, 1), 0.0, 1e-3 * m.inertia(0, 0));
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which the size and content checks then catch.
std::string Slurp(const std::string& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ZelPolyMeshWriters, WriteObjAndBinaryStl) {
  // Sides of 1, 2 and 0.125 are exact in binary and short in decimal, so neither the OBJ text nor
  // the STL floats need to round them.
  const auto mesh = BoxMesh({0, 0, 0}, {1, 2, 0.125});
  const std::string obj = ::testing::TempDir() + "box.obj", stl = ::testing::TempDir() + "box.stl";
  ASSERT_EQ(ZelPolyMeshWriters::WriteObj(obj, *mesh), S_OK);
  ASSERT_EQ(ZelPolyMeshWriters::WriteStl(stl, *mesh), S_OK);

  std::istringstream lines(Slurp(obj));
  std::string line;
  std::vector<ZelMathPoint> points;
  std::vector<Triangle> triangles;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "v") {
      ZelMathPoint p;
      fields >> p.x >> p.y >> p.z;
      points.push_back(p);
    } else if (tag == "f") {
      Triangle t;
      fields >> t[0] >> t[1] >> t[2];
      // OBJ counts points from 1, the mesh from 0.
      triangles.push_back({t[0] - 1, t[1] - 1, t[2] - 1});
    }
  }
  EXPECT_EQ(points, mesh->GetPoints());
  EXPECT_EQ(triangles, mesh->GetTriangles());

  const std::string bytes = Slurp(stl);
  // Binary STL has an 80-byte header, a 4-byte count, then 50 bytes a triangle: twelve floats
  // (normal and three points) and two more bytes. The assertion also keeps the copies below inside
  // the buffer.
  ASSERT_EQ(bytes.size(), 84u + 50u * 12u);
  uint32_t count = 0;
  std::memcpy(&count, bytes.data() + 80, 4);
  EXPECT_EQ(count, 12u);
  float first[12];
  std::memcpy(first, bytes.data() + 84, sizeof(first));
  EXPECT_FLOAT_EQ(first[2], -1.0f);  // the first triangle lies on z = 0, facing down
  EXPECT_FLOAT_EQ(first[3 + 3 * 1 + 1], 2.0f);  // its second point is (0, 2, 0)

  auto body = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  body->MakeFace(mesh.get());
  // The temporary pointer to this box ends with the statement, so the write below relies on the
  // body holding on to what it needs. The two boxes give 24 records in one file.
  body->MakeFace(BoxMesh({5, 5, 5}, {6, 6, 6}).get());
  ASSERT_EQ(ZelPolyMeshWriters::WriteStl(stl, *body), S_OK);
  EXPECT_EQ(Slurp(stl).size(), 84u + 50u * 24u);
  EXPECT_EQ(ZelPolyMeshWriters::WriteObj(::testing::TempDir() + "no/such/folder/box.obj", *mesh), E_FAIL);
  auto broken = NewMesh();
  // Four points allow indices 0 to 3, so 4 is out of range.
  broken->SetGeometry(kTetraPoints, {{0, 1, 4}});
  EXPECT_EQ(ZelPolyMeshWriters::WriteStl(stl, *broken), E_INVALIDARG);
  std::remove(obj.c_str());
  std::remove(stl.c_str());
}

}  // namespace

// The parallel bar rows against a plain ordered map of the directed uses of every bar,
// on a torus mesh with triangles removed, flipped and repeated.
TEST(ZelPolyMeshChecker, LargeMeshMatchesAnOrderedMapOfBars) {
  const TorusField torus(2.0, 0.5);
  const auto mesh = MeshOf(Kind::Sparse, ZelMathBox(-2.6, 2.6, -2.6, 2.6, -0.6, 0.6), 0.05, torus);
  ASSERT_TRUE(mesh);
  const std::vector<Triangle> base = mesh->GetTriangles();
  // Above 10000 triangles, each of the three kinds of damage below occurs at least nine times.
  ASSERT_GT(base.size(), 10000u);
  std::vector<std::vector<Triangle>> variants{base};
  std::vector<Triangle> damaged;
  for (size_t t = 0; t < base.size(); ++t) {
    // Index 0 is a multiple of all three numbers and is simply removed. A removal leaves its bars
    // with one use, a flip gives two uses in one direction, a repeat gives three uses.
    if (t % 997 == 0) continue;                                               // removed
    if (t % 1009 == 0) damaged.push_back({base[t][0], base[t][2], base[t][1]});  // flipped
    else damaged.push_back(base[t]);
    if (t % 1013 == 0) damaged.push_back(base[t]);  // repeated
  }
  variants.push_back(damaged);
  for (size_t k = 0; k < variants.size(); ++k) {
    const std::vector<Triangle>& tris = variants[k];
    std::map<std::pair<int, int>, std::pair<int, int>> uses;  // (low, high) -> (forward, backward)
    for (const Triangle& t : tris)
      for (int e = 0; e < 3; ++e) {
        // A use is forward when it runs from the lower index to the higher. Triangle {5, 2, 9} is
        // backward on (2, 5), forward on (2, 9) and backward on (5, 9).
        const int a = t[e], b = t[(e + 1) % 3];
        auto& u = uses[{std::min(a, b), std::max(a, b)}];
        (a < b ? u.first : u.second)++;
      }
    int boundary = 0, nonManifold = 0, misoriented = 0;
    for (const auto& [bar, u] : uses) {
      const int n = u.first + u.second;
      boundary += n == 1;
      nonManifold += n > 2;
      // Two uses are sound only as one forward and one backward; (2, 0) and (0, 2) are
      // misoriented. Bars with other numbers of uses are left to the two counts above.
      misoriented += n == 2 && u.first != 1;
    }
    // On all threads, and on one (where the counters are not atomic).
    for (const bool oneThread : {false, true}) {
      // The limit lasts as long as this object, so it is declared outside the if to cover both
      // runs below, and it ends with the pass.
      std::optional<tbb::global_control> limit;
      if (oneThread) limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
      ZelPolyMeshCheckReport report;
      ASSERT_EQ(ZelPolyMeshChecker::Run(tris, mesh->GetVertexCount(), report), S_OK);
      EXPECT_EQ(report.edgeCount, static_cast<int>(uses.size())) << k << oneThread;
      EXPECT_EQ(report.boundaryEdgeCount, boundary) << k << oneThread;
      EXPECT_EQ(report.nonManifoldEdgeCount, nonManifold) << k << oneThread;
      EXPECT_EQ(report.misorientedEdgeCount, misoriented) << k << oneThread;
      EXPECT_EQ(report.IsClosed(), k == 0) << k << oneThread;
      ZelPolyBars bars;
      ASSERT_EQ(ZelPolyBarsExtractor::Run(tris, mesh->GetVertexCount(), bars), S_OK);
      // Equal counts must be certain before the walk, since the iterator moves once per bar and
      // would otherwise run past the map's end. The walk also demands the map's order: by low
      // index, then by high.
      ASSERT_EQ(bars.GetBarCount(), static_cast<int>(uses.size()));
      auto it = uses.begin();
      for (const ZelPolyBar& bar : bars.GetBars()) {
        ASSERT_EQ(std::make_pair(bar.low, bar.high), it->first);
        ASSERT_EQ(std::make_pair(bar.forward, bar.backward), it->second);
        ++it;
      }
    }
  }
}

TEST(ZelPolyMeshMeasures, TakeTheCheckersReport) {
  const auto mesh = BoxMesh({0, 0, 0}, {1, 2, 3});
  ZelPolyMeshCheckReport report;
  ASSERT_EQ(ZelPolyMeshChecker::Run(*mesh, report), S_OK);
  ZelPolyMeshMassProperties m;
  ASSERT_EQ(ZelPolyMeshMeasures::Compute(*mesh, report, m), S_OK);
  EXPECT_NEAR(m.volume, 6.0, 1e-12);
  ++report.boundaryEdgeCount;  // a report of an open mesh is refused
  // The mesh is still the closed box, so the refusal can come only from the report handed in.
  EXPECT_EQ(ZelPolyMeshMeasures::Compute(*mesh, report, m), E_FAIL);
}

// Meshes of many chunks: every STL record and every OBJ line read back by hand, in order.
TEST(ZelPolyMeshWriters, LargeMeshesReadBackRecordByRecord) {
  const TorusField torus(2.0, 0.5);
  const auto mesh = MeshOf(Kind::Sparse, ZelMathBox(-2.6, 2.6, -2.6, 2.6, -0.6, 0.6), 0.02, torus);
  ASSERT_TRUE(mesh);
  const auto& points = mesh->GetPoints();
  const auto& triangles = mesh->GetTriangles();
  ASSERT_GT(triangles.size(), 150000u);
  // The process id keeps test processes running at the same time off each other's files.
  const std::string stem = "/tmp/zel-writers-" + std::to_string(::getpid());
  ASSERT_EQ(ZelPolyMeshWriters::WriteStl(stem + ".stl", *mesh), S_OK);
  std::ifstream stl(stem + ".stl", std::ios::binary);
  // The extra parentheses round the first iterator stop the line from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(stl)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 84 + 50 * triangles.size());
  uint32_t count = 0;
  std::memcpy(&count, bytes.data() + 80, 4);
  EXPECT_EQ(count, triangles.size());
  for (size_t t = 0; t < triangles.size(); ++t) {
    float record[12];
    std::memcpy(record, bytes.data() + 84 + 50 * t, sizeof(record));
    for (int k = 0; k < 3; ++k) {
      const ZelMathPoint& p = points[static_cast<size_t>(triangles[t][k])];
      // Narrowing the double here gives the float a plain conversion would store, so equality is
      // exact. Corner k starts at float 3 + 3k, after the normal: for k = 2, x is float 9 and z is
      // float 11.
      ASSERT_EQ(record[3 + 3 * k], static_cast<float>(p.x)) << t;
      ASSERT_EQ(record[5 + 3 * k], static_cast<float>(p.z)) << t;
    }
  }
  ASSERT_EQ(ZelPolyMeshWriters::WriteObj(stem + ".obj", *mesh), S_OK);
  std::ifstream obj(stem + ".obj");
  std::string line;
  size_t v = 0, f = 0;
  while (std::getline(obj, line)) {
    // A match at position 0 means the line starts with the tag; the space keeps longer tags such
    // as "vn" out.
    if (line.rfind("v ", 0) == 0) {
      double x, y, z;
      ASSERT_EQ(std::sscanf(line.c_str(), "v %lf %lf %lf", &x, &y, &z), 3);
      ASSERT_EQ(ZelMathPoint(x, y, z), points[v]) << v;
      ++v;
    } else if (line.rfind("f ", 0) == 0) {
      int a, b, c;
      ASSERT_EQ(std::sscanf(line.c_str(), "f %d %d %d", &a, &b, &c), 3);
      ASSERT_EQ((Triangle{a - 1, b - 1, c - 1}), triangles[f]) << f;
      ++f;
    }
  }
  // The loop checks only lines that are there, so these totals are what reveals a file that stops
  // early.
  EXPECT_EQ(v, points.size());
  EXPECT_EQ(f, triangles.size());
  std::remove((stem + ".stl").c_str());
  std::remove((stem + ".obj").c_str());
}

// Shells that keep their builder's closedness check: the close operator and the
// polyhedral adapter skip work with it and must give what they give without it; the
// local check after a weld must agree with the whole check; the parallel pieces and
// compaction must agree with plain one-by-one walks.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelPQxCreateCloseOperator.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "ZelPQxCreatePolyBodyImporterTestMeshes.h"
#include "ZelPQxPolyTopology.h"
#include "ZelPolyMeshCompactor.h"
#include "ZelPolyPieces.h"
#include "ZelPolyPointWelder.h"
#include "ZelTopData.h"

using namespace zel_poly_test;

namespace {

using Triangles = std::vector<ZelIPolyMesh::Triangle>;

Mesh Turned(Mesh iMesh) {
  for (auto& t : iMesh.triangles) std::swap(t[1], t[2]);
  return iMesh;
}

// The one face of a body of one volume.
const ZelFace* OnlyFace(const ZelBody& iBody) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  if (volumes.Size() != 1) return nullptr;
  ZelListPtrZelFace faces;
  volumes[1]->GetFaces(faces);
  return faces.Size() == 1 ? faces[1] : nullptr;
}

// The same one-face volume body built twice: by the importer (its shell keeps the check)
// and directly from the importer's face without it.
struct Twins {
  ZelBody* checked = nullptr;
  ZelBody* plain = nullptr;
};

Twins MakeTwins(ZelGeoFactory& ioFactory, const Mesh& iMesh) {
  Twins twins;
  auto polyBody = MakePolyBody({iMesh});
  std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&ioFactory, nullptr, polyBody.get()));
  if (!importer || importer->Run(twins.checked) != 0 || !twins.checked) return {};
  const ZelFace* face = OnlyFace(*twins.checked);
  if (!face) return {};
  std::vector<nox::SharedPtr<ZelFace>> made;
  nox::SharedPtr<ZelVolume> volume;
  twins.plain = ZelPQxPolyTopology::BuildVolumeBody(ioFactory, face->GetPoints(), {face->GetTriangles()}, made, volume);
  return twins;
}

struct Closed {
  int rc = -1;
  std::vector<ZelMathPoint> points;
  Triangles triangles;
  ZelShell::Checked checked;
};

Closed Close(ZelGeoFactory& ioFactory, ZelBody* iBody, double iTolerance) {
  Closed out;
  std::unique_ptr<ZelIPQxCloseOperator> close(ZelPQxCreateCloseOperator(&ioFactory, ZelTopData(), iBody));
  close->SetCloseTolerance(iTolerance);
  out.rc = close->Run();
  if (out.rc != 0 || !close->GetResult()) return out;
  if (const ZelFace* face = OnlyFace(*close->GetResult())) {
    out.points = face->GetPoints();
    out.triangles = face->GetTriangles();
    ZelListPtrZelVolume volumes;
    close->GetResult()->GetVolumes(volumes);
    out.checked = volumes[1]->GetShell(0)->GetChecked();
  }
  return out;
}

bool SamePoints(const std::vector<ZelMathPoint>& a, const std::vector<ZelMathPoint>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const ZelMathPoint& p, const ZelMathPoint& q) {
           return p.x == q.x && p.y == q.y && p.z == q.z;
         });
}

// A sphere whose point iMoved sits iGap from point iTarget (along their difference).
Mesh Nudged(Mesh iMesh, int iMoved, int iTarget, double iGap) {
  ZelMathPoint& p = iMesh.points[static_cast<size_t>(iMoved)];
  const ZelMathPoint& q = iMesh.points[static_cast<size_t>(iTarget)];
  const ZelMathVector d = p - q;
  const double n = std::sqrt(d.Dot(d));
  p = ZelMathPoint(q.x + d.x / n * iGap, q.y + d.y / n * iGap, q.z + d.z / n * iGap);
  return iMesh;
}

// Points of the sphere: one and a neighbour across a bar, one far off on the other side.
std::array<int, 3> NeighbourAndFar(const Mesh& iMesh) {
  const auto& t = iMesh.triangles[0];
  const ZelMathPoint& p = iMesh.points[static_cast<size_t>(t[0])];
  int far = 0;
  double best = -1.0;
  for (size_t i = 0; i < iMesh.points.size(); ++i) {
    const ZelMathVector d = iMesh.points[i] - p;
    if (d.Dot(d) > best) best = d.Dot(d), far = static_cast<int>(i);
  }
  return {t[0], t[1], far};
}

}  // namespace

// Welds that collapse a bar, that would pinch two far points together, that would glue
// two boxes: the checked body closes to exactly the body the unchecked one closes to.
TEST(ZelCheckedShell, CloseOperatorGivesTheSameBodyWithAndWithoutTheCheck) {
  const Mesh sphere = Sphere(1.0, 3);
  const auto [a, b, far] = NeighbourAndFar(sphere);
  const Mesh twoBoxes = Joined({Box({0, 0, 0}, {1, 1, 1}), Box({1 + 5e-4, 0, 0}, {2, 1, 1})});
  const struct {
    const char* name;
    Mesh mesh;
    bool welds;  // the tolerance weld keeps a closed body
  } cases[] = {
      {"nothing to weld", sphere, false},
      {"a bar collapses", Nudged(sphere, b, a, 4e-4), true},
      {"far points would pinch", Nudged(sphere, far, a, 4e-4), false},
      {"boxes would glue", twoBoxes, false},
      {"hollow ball", Joined({Sphere(2.0, 2), Turned(Sphere(1.0, 2))}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZelGeoFactory factory;
    const Twins twins = MakeTwins(factory, c.mesh);
    ASSERT_TRUE(twins.checked && twins.plain);
    const Closed checked = Close(factory, twins.checked, 1e-3), plain = Close(factory, twins.plain, 1e-3);
    ASSERT_EQ(checked.rc, 0);
    ASSERT_EQ(plain.rc, 0);
    EXPECT_TRUE(SamePoints(checked.points, plain.points));
    EXPECT_EQ(checked.triangles, plain.triangles);
    EXPECT_EQ(checked.points.size() < c.mesh.points.size(), c.welds);
    EXPECT_TRUE(checked.checked.closedOutward);
    EXPECT_TRUE(checked.checked.distinctPoints);
    EXPECT_TRUE(plain.checked.closedOutward);
  }
}

// Which triangles the adapter turns comes from the pieces' nesting: a hollow ball whose first
// triangle lies on the outer sphere or on the inner (inward) one.
TEST(ZelCheckedShell, AdapterTurnsTheSameFacesWithAndWithoutTheCheck) {
  const Mesh outer = Sphere(2.0, 2), inner = Turned(Sphere(1.0, 2));
  const struct {
    const char* name;
    Mesh mesh;
  } cases[] = {{"ball", outer}, {"outer first", Joined({outer, inner})}, {"inner first", Joined({inner, outer})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZelGeoFactory factory;
    const Twins twins = MakeTwins(factory, c.mesh);
    ASSERT_TRUE(twins.checked && twins.plain);
    std::unique_ptr<ZelIPQxCloseOperator> close(ZelPQxCreateCloseOperator(&factory, ZelTopData(), twins.checked));
    ASSERT_EQ(close->Run(), 0);
    ZelBody* closed = close->GetResult();
    ASSERT_TRUE(closed);
    Triangles got[2];
    ZelBody* bodies[2] = {closed, twins.plain};
    for (int k = 0; k < 2; ++k) {
      std::unique_ptr<ZelIPQxPolyBodyAdapter> adapter(ZelPQxCreatePolyBodyAdapter(bodies[k], nullptr));
      ZelPolyBody* raw = nullptr;
      ASSERT_EQ(adapter->GetPolyBody(raw, 0), S_OK);
      const auto poly = nox::SharedPtr<ZelPolyBody>::Adopt(raw);
      ASSERT_EQ(poly->GetFaceCount(), 1);
      got[k] = poly->GetFace(0)->GetMesh()->GetTriangles();
    }
    EXPECT_EQ(got[0], got[1]);
  }
}

// The volume the adapter's polyhedral body of a hollow box encloses, whichever wall comes
// first, whether the box is one face (the checked road) or two, and whether the cavity's
// wall is given facing into the cavity or out of it: the box less its cavity.
TEST(ZelCheckedShell, AdapterTurnsTheWallsOfACavityIntoIt) {
  const Mesh outer = GridBox({0, 0, 0}, {4, 4, 4}, 3, false), inward = GridBox({1, 1.5, 1}, {3, 3, 2.5}, 2, true);
  const Mesh outward = Turned(inward);
  const double exact = 64.0 - 2.0 * 1.5 * 1.5;
  const struct {
    const char* name;
    std::vector<Mesh> faces;
    bool checkedRoad;  // one face: also built without the check
  } cases[] = {{"outer first", {Joined({outer, inward})}, true},
               {"inner first", {Joined({inward, outer})}, true},
               {"two faces", {inward, outer}, false},
               {"two faces, both facing out", {outward, outer}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZelGeoFactory factory;
    auto polyBody = MakePolyBody(c.faces);
    ZelBody* imported = nullptr;
    std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&factory, nullptr, polyBody.get()));
    ASSERT_EQ(importer->Run(imported), 0);
    ASSERT_TRUE(imported);
    // The close operator's result keeps the check of its one face.
    std::unique_ptr<ZelIPQxCloseOperator> close(ZelPQxCreateCloseOperator(&factory, ZelTopData(), imported));
    ASSERT_EQ(close->Run(), 0);
    ASSERT_TRUE(close->GetResult());
    std::vector<ZelBody*> bodies = {imported, close->GetResult()};
    if (c.checkedRoad) {
      const Twins twins = MakeTwins(factory, c.faces[0]);
      ASSERT_TRUE(twins.plain);
      bodies.push_back(twins.plain);
    }
    for (ZelBody* body : bodies) {
      std::unique_ptr<ZelIPQxPolyBodyAdapter> adapter(ZelPQxCreatePolyBodyAdapter(body, nullptr));
      ZelPolyBody* raw = nullptr;
      ASSERT_EQ(adapter->GetPolyBody(raw, 0), S_OK);
      const auto poly = nox::SharedPtr<ZelPolyBody>::Adopt(raw);
      Mesh merged;
      poly->GetMergedGeometry(merged.points, merged.triangles);
      EXPECT_NEAR(Volume(merged), exact, 1e-9);
    }
  }
}

// The check around the merged points against the check of the whole mesh, over random
// welds of neighbours and of any two points.
TEST(ZelCheckedShell, CheckAfterWeldAgreesWithTheWholeCheck) {
  const Mesh sphere = Sphere(1.0, 2);
  const int n = static_cast<int>(sphere.points.size());
  std::mt19937 random(7);
  int closedCount = 0, openCount = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<int> rep(static_cast<size_t>(n));
    std::iota(rep.begin(), rep.end(), 0);
    const int merges = 1 + trial % 3;
    for (int m = 0; m < merges; ++m) {
      int p = 0, q = 0;
      if (trial % 2 == 0) {  // the ends of a bar
        const auto& t = sphere.triangles[random() % sphere.triangles.size()];
        const int k = static_cast<int>(random() % 3);
        p = t[static_cast<size_t>(k)];
        q = t[static_cast<size_t>((k + 1) % 3)];
      } else {
        p = static_cast<int>(random() % static_cast<unsigned>(n));
        q = static_cast<int>(random() % static_cast<unsigned>(n));
      }
      std::function<int(int)> root = [&](int v) { return rep[static_cast<size_t>(v)] == v ? v : root(rep[static_cast<size_t>(v)]); };
      const int rp = root(p), rq = root(q);
      rep[static_cast<size_t>(std::max(rp, rq))] = std::min(rp, rq);
    }
    // Numbered as a weld numbers: merged points in the order of their first point.
    std::vector<int> number(static_cast<size_t>(n), -1), index(static_cast<size_t>(n));
    int count = 0;
    for (int v = 0; v < n; ++v) {
      int r = v;
      while (rep[static_cast<size_t>(r)] != r) r = rep[static_cast<size_t>(r)];
      if (number[static_cast<size_t>(r)] < 0) number[static_cast<size_t>(r)] = count++;
      index[static_cast<size_t>(v)] = number[static_cast<size_t>(r)];
    }
    std::vector<int> takenIn(static_cast<size_t>(count), 0);
    for (int v = 0; v < n; ++v) ++takenIn[static_cast<size_t>(index[static_cast<size_t>(v)])];
    std::vector<char> merged(static_cast<size_t>(count));
    for (int v = 0; v < count; ++v) merged[static_cast<size_t>(v)] = takenIn[static_cast<size_t>(v)] > 1;
    Triangles welded;
    for (auto t : sphere.triangles) {
      for (int& v : t) v = index[static_cast<size_t>(v)];
      if (t[0] != t[1] && t[1] != t[2] && t[2] != t[0]) welded.push_back(t);
    }
    std::string whyWhole, whyLocal;
    const HRESULT whole = ZelPQxPolyTopology::CheckClosedManifold(welded, count, whyWhole);
    const HRESULT local = ZelPQxPolyTopology::CheckClosedManifoldAfterWeld(welded, count, merged, whyLocal);
    EXPECT_EQ(local == S_OK, whole == S_OK) << "trial " << trial << ": " << whyWhole << " / " << whyLocal;
    (whole == S_OK ? closedCount : openCount)++;
  }
  // Both outcomes occur.
  EXPECT_GT(closedCount, 20);
  EXPECT_GT(openCount, 20);
}

// Pieces of shuffled triangles of many small separate meshes (enough for several blocks)
// against a walk over shared points; the compaction against a one-by-one first use.
TEST(ZelCheckedShell, PiecesAndCompactionAgreeWithOneByOneWalks) {
  std::vector<Mesh> parts;
  for (int i = 0; i < 3000; ++i)
    parts.push_back(i % 3 ? Box({3.0 * i, 0, 0}, {3.0 * i + 1, 1, 1}) : Sphere(1.0, 1, {3.0 * i, 0, 0}));
  Mesh all = Joined(parts);
  std::mt19937 random(3);
  std::shuffle(all.triangles.begin(), all.triangles.end(), random);
  all.points.push_back({-5, -5, -5});  // a point no triangle uses
  const size_t np = all.points.size(), nt = all.triangles.size();
  ASSERT_GT(nt, size_t(65536));

  std::vector<int> pieces;
  const int count = ZelPolyPieces::OfTriangles(np, all.triangles, pieces);
  // Reference: flood over triangles sharing a point, seeds in triangle order.
  std::vector<std::vector<int>> trianglesOf(np);
  for (size_t t = 0; t < nt; ++t)
    for (int v : all.triangles[t]) trianglesOf[static_cast<size_t>(v)].push_back(static_cast<int>(t));
  std::vector<int> expected(nt, -1);
  int expectedCount = 0;
  for (size_t seed = 0; seed < nt; ++seed) {
    if (expected[seed] >= 0) continue;
    std::vector<int> stack{static_cast<int>(seed)};
    expected[seed] = expectedCount;
    while (!stack.empty()) {
      const int t = stack.back();
      stack.pop_back();
      for (int v : all.triangles[static_cast<size_t>(t)])
        for (int u : trianglesOf[static_cast<size_t>(v)])
          if (expected[static_cast<size_t>(u)] < 0) {
            expected[static_cast<size_t>(u)] = expectedCount;
            stack.push_back(u);
          }
    }
    ++expectedCount;
  }
  EXPECT_EQ(count, 3000);
  EXPECT_EQ(count, expectedCount);
  EXPECT_EQ(pieces, expected);

  // Compaction of every other piece.
  Triangles selected;
  for (size_t t = 0; t < nt; ++t)
    if (pieces[t] % 2 == 0) selected.push_back(all.triangles[t]);
  std::vector<int> local(np, -1);
  std::vector<ZelMathPoint> expectedPoints;
  Triangles expectedTriangles;
  for (auto t : selected) {
    for (int& v : t) {
      if (local[static_cast<size_t>(v)] < 0) {
        local[static_cast<size_t>(v)] = static_cast<int>(expectedPoints.size());
        expectedPoints.push_back(all.points[static_cast<size_t>(v)]);
      }
      v = local[static_cast<size_t>(v)];
    }
    expectedTriangles.push_back(t);
  }
  ZelPolyMeshCompactor compactor(np);
  for (int pass = 0; pass < 2; ++pass) {  // the scratch is reused
    std::vector<ZelMathPoint> points;
    Triangles triangles;
    compactor.Compact(all.points, selected, points, triangles);
    EXPECT_TRUE(SamePoints(points, expectedPoints));
    EXPECT_EQ(triangles, expectedTriangles);
  }

  // Whole meshes: the shuffled one is not compact (an unused point, first uses out of
  // order); a compacted one is, and compacts to itself; one corner out of first-use
  // order, or a point left unused, makes it not compact, and the compaction then
  // renumbers as the one-by-one walk does.
  Triangles whole;
  std::vector<ZelMathPoint> wholePoints;
  compactor.Compact(all.points, all.triangles, wholePoints, whole);
  ASSERT_GT(whole.size(), size_t(65536));
  EXPECT_FALSE(ZelPolyMeshCompactor::IsCompact(all.triangles, np));
  EXPECT_TRUE(ZelPolyMeshCompactor::IsCompact(whole, wholePoints.size()));
  EXPECT_FALSE(ZelPolyMeshCompactor::IsCompact(whole, wholePoints.size() + 1));
  auto walk = [](const std::vector<ZelMathPoint>& iPoints, Triangles iTriangles, std::vector<ZelMathPoint>& oPoints) {
    std::vector<int> at(iPoints.size(), -1);
    oPoints.clear();
    for (auto& t : iTriangles)
      for (int& v : t) {
        if (at[static_cast<size_t>(v)] < 0) {
          at[static_cast<size_t>(v)] = static_cast<int>(oPoints.size());
          oPoints.push_back(iPoints[static_cast<size_t>(v)]);
        }
        v = at[static_cast<size_t>(v)];
      }
    return iTriangles;
  };
  for (const size_t at : {size_t(0), whole.size() / 2, whole.size() - 1}) {
    Triangles changed = whole;
    // A triangle that uses the next point before the one first used where it stands.
    std::swap(changed[at], changed[std::min(at + 7, whole.size() - 1)]);
    if (at == whole.size() - 1) std::swap(changed[at][0], changed[0][0]);
    std::vector<ZelMathPoint> expectedChanged, gotPoints;
    const Triangles expectedOrder = walk(wholePoints, changed, expectedChanged);
    const bool same = expectedOrder == changed;
    EXPECT_EQ(ZelPolyMeshCompactor::IsCompact(changed, wholePoints.size()), same) << at;
    Triangles got;
    ZelPolyMeshCompactor(wholePoints.size()).Compact(wholePoints, changed, gotPoints, got);
    EXPECT_EQ(got, expectedOrder) << at;
    EXPECT_TRUE(SamePoints(gotPoints, expectedChanged)) << at;
  }
  std::vector<ZelMathPoint> again;
  Triangles againTriangles;
  ZelPolyMeshCompactor(wholePoints.size()).Compact(wholePoints, whole, again, againTriangles);
  EXPECT_EQ(againTriangles, whole);
  EXPECT_TRUE(SamePoints(again, wholePoints));
}

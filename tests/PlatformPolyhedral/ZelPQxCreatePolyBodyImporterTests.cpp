// Import of polyhedral bodies, closing of face bodies, domain creation.
#include <gtest/gtest.h>
#include <map>
#include <tuple>
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelPQxCreateCloseOperator.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "ZelPQxCreatePolyBodyImporterTestMeshes.h"
#include "ZelPQxCreateTopCreateDomains.h"
#include "ZelTopTools.h"

using namespace zel_poly_test;

namespace {

// The defaults describe an import that has produced nothing, so a refused import can be checked by
// a null body next to its return code.
struct Imported {
  int rc = 0;
  ZelBody* body = nullptr;
};

// Runs one import and destroys the importer on return; the body lives on in the factory. A test
// that needs GetCellFromPolyCell has to keep the importer itself. A null importer gives -1, which
// keeps it apart from the 0 of a successful Run.
Imported Import(ZelGeoFactory& iFactory, ZelPolyBody* iPolyBody) {
  std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&iFactory, nullptr, iPolyBody));
  Imported out;
  out.rc = importer ? importer->Run(out.body) : -1;
  return out;
}

// dim starts at 0, so a call that writes nothing counts as not closed. The homogeneous flag is
// read but plays no part in the answer.
bool IsClosedVolumeBody(const ZelBody& iBody) {
  int dim = 0;
  unsigned char homogeneous = 1, manifold = 1;
  iBody.GetBodyDimension(dim, homogeneous, manifold, nullptr);
  return dim >= 3 && manifold;
}

// Adds up the volumes one by one, so a body without any gives 0 and a face shared by two volumes
// counts for both.
double BodyVolume(const ZelBody& iBody) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  double v = 0.0;
  for (ZelVolume* volume : volumes) v += volume->ComputeVolume();
  return v;
}

}  // namespace

TEST(ZelPQxCreatePolyBodyImporter, SphereImportsIntoOneClosedVolumeWhoseFacesMapBack) {
  ZelGeoFactory factory;
  const Mesh sphere = Sphere(2.0, 3);
  // Two polyhedral faces: the upper and the lower half.
  const auto halves = Split(sphere, [&](size_t t) { return sphere.points[static_cast<size_t>(sphere.triangles[t][0])].z > 0; });
  // The triangles were sorted by the z of their first corner alone, so the border between the
  // halves is jagged around the equator. The importer has to join the two faces along it, or the
  // volume would stay open.
  auto polyBody = MakePolyBody({halves[0], halves[1]});
  std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&factory, nullptr, polyBody.get()));
  ASSERT_NE(importer, nullptr);
  ZelBody* body = nullptr;
  ASSERT_EQ(importer->Run(body), 0);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(factory.Holds(body));
  EXPECT_TRUE(IsClosedVolumeBody(*body));
  ZelListPtrZelVolume volumes;
  body->GetVolumes(volumes);
  ASSERT_EQ(volumes.Size(), 1);
  // The exact check is against the faceted mesh. The next one compares with the true ball of
  // radius 2, about 33.51, and allows 2 percent because flat triangles inside the sphere enclose
  // less.
  EXPECT_NEAR(volumes[1]->ComputeVolume(), Volume(sphere), 1e-9);
  EXPECT_NEAR(volumes[1]->ComputeVolume(), 4.0 / 3.0 * kPi * 8.0, 0.02 * 4.0 / 3.0 * kPi * 8.0);
  ZelListPtrZelFace faces;
  volumes[1]->GetFaces(faces);
  ASSERT_EQ(faces.Size(), 2);
  for (int f = 0; f < 2; ++f) {
    ZelCell* cell = importer->GetCellFromPolyCell(polyBody->GetFace(f), 0);
    ASSERT_NE(cell, nullptr);
    // Polyhedral faces count from 0 but list positions start at 1, so face f is expected at f + 1.
    // This also fixes the order of the faces in the volume to the order of the input.
    EXPECT_EQ(faces.Locate(static_cast<ZelFace*>(cell)), f + 1);
    EXPECT_EQ(static_cast<ZelFace*>(cell)->GetTriangles().size(), halves[static_cast<size_t>(f)].triangles.size());
  }
  // Each polyhedral face gave one cell, so index 1 finds nothing, and a null face is answered with
  // null as well.
  EXPECT_EQ(importer->GetCellFromPolyCell(polyBody->GetFace(0), 1), nullptr);
  EXPECT_EQ(importer->GetCellFromPolyCell(static_cast<const ZelPolyFace*>(nullptr), 0), nullptr);
}

TEST(ZelPQxCreatePolyBodyImporter, OneClosedFaceGetsASeamAndInwardMeshesAreTurnedOutward) {
  ZelGeoFactory factory;
  Mesh sphere = Sphere(1.0, 2);
  // Swapping two corners reverses a triangle. Done to the whole mesh, it makes Volume(sphere)
  // negative, which is why the expected body volume below is its negation.
  for (auto& t : sphere.triangles) std::swap(t[1], t[2]);
  auto polyBody = MakePolyBody({sphere});
  const Imported r = Import(factory, polyBody.get());
  ASSERT_EQ(r.rc, 0);
  ASSERT_NE(r.body, nullptr);
  EXPECT_TRUE(IsClosedVolumeBody(*r.body));
  EXPECT_NEAR(BodyVolume(*r.body), -Volume(sphere), 1e-9);
  EXPECT_GT(BodyVolume(*r.body), 0.0);
}

TEST(ZelPQxCreatePolyBodyImporter, ACavitysWallFacesIntoTheCavityHoweverItCameIn) {
  // A 4^3 box with a 2^3 cavity, in one face or two, each wall wound either way: the
  // volume is 64 - 8 whatever the winding given.
  const Mesh outer = Box({0, 0, 0}, {4, 4, 4});
  const Mesh inner = Box({1, 1, 1}, {3, 3, 3});
  // Takes the mesh by value, so outer and inner stay as they were for the following rounds.
  auto turned = [](Mesh m) {
    for (auto& t : m.triangles) std::swap(t[1], t[2]);
    return m;
  };
  // Bit 0 of mask turns the outer wall and bit 1 the cavity wall, so mask 2 means outer as built
  // and inner reversed. With both ways of packing the faces this makes eight imports.
  for (int mask = 0; mask < 4; ++mask)
    for (bool oneFace : {true, false}) {
      const Mesh a = (mask & 1) ? turned(outer) : outer;
      const Mesh b = (mask & 2) ? turned(inner) : inner;
      ZelGeoFactory factory;
      // The cavity wall is passed before the outer one, so taking the first shell for the outside
      // would fail here.
      auto polyBody = oneFace ? MakePolyBody({Joined({b, a})}) : MakePolyBody({b, a});
      const Imported r = Import(factory, polyBody.get());
      ASSERT_EQ(r.rc, 0) << mask << " " << oneFace;
      ASSERT_NE(r.body, nullptr);
      // Counting the cavity as solid would give 64 + 8 = 72, and turning both walls the wrong way
      // would give -56, so this one number checks both orientations.
      EXPECT_NEAR(BodyVolume(*r.body), 56.0, 1e-9) << mask << " " << oneFace;
    }
}

TEST(ZelPQxCreatePolyBodyImporter, RefusesMeshesThatAreNotClosedOriented2Manifolds) {
  struct Case {
    const char* name;
    std::vector<Mesh> faces;
    int rc;
  };
  const Mesh sphere = Sphere(1.0, 2);
  Mesh flipped = sphere;
  // One reversed triangle runs along each of its edges in the same direction as its neighbour,
  // which breaks orientation while the mesh stays closed.
  std::swap(flipped.triangles[3][1], flipped.triangles[3][2]);
  Mesh doubled = sphere;
  // Adds triangle 0 once more and once reversed. Each of its edges then has four triangles, two in
  // each direction, so the directions still balance and only the number of uses per edge shows the
  // defect.
  doubled.triangles.push_back(sphere.triangles[0]);
  doubled.triangles.push_back({sphere.triangles[0][0], sphere.triangles[0][2], sphere.triangles[0][1]});
  // Two boxes touching at one corner: closed and edge-manifold, but the corner has two fans.
  Mesh pinched = Box({0, 0, 0}, {1, 1, 1});
  const Mesh other = Box({1, 1, 1}, {2, 2, 2});
  const int offset = static_cast<int>(pinched.points.size());
  for (auto p : other.points) pinched.points.push_back(p);
  for (auto t : other.triangles) {
    // Corner 0 of the second box becomes 7 - offset, so adding offset on the next line gives 7, a
    // corner of the first box. The boxes then share that index, not just its position; the
    // appended copy of corner 0 is left without triangles.
    for (int& v : t) v = v == 0 ? 7 - offset : v;
    pinched.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
  }
  Mesh badIndex = sphere;
  // An index beyond the point array is an argument error, so this case expects E_INVALIDARG where
  // the topological defects expect E_FAIL.
  badIndex.triangles[0][0] = 100000;
  Mesh openFlipped = flipped;
  // Removes the last triangle, not the reversed one at index 3, so the mesh has a hole and
  // misoriented edges at once.
  openFlipped.triangles.pop_back();
  const std::vector<Case> cases = {{"open misoriented", {openFlipped}, E_FAIL}, {"misoriented", {flipped}, E_FAIL},
                                   {"non-manifold bar", {doubled}, E_FAIL}, {"pinched point", {pinched}, E_FAIL},
                                   {"empty", {Mesh{}}, E_FAIL},     {"missing point", {badIndex}, E_INVALIDARG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelGeoFactory factory;
    auto polyBody = MakePolyBody(c.faces);
    const Imported r = Import(factory, polyBody.get());
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.body, nullptr);
    // The factory is new for each case, so a count of 0 shows that a refused import leaves no body
    // behind.
    EXPECT_EQ(factory.GetBodyCount(), 0);
  }
}

TEST(ZelPQxCreatePolyBodyImporter, NullArgumentsGiveNoImporter) {
  ZelGeoFactory factory;
  auto polyBody = MakePolyBody({Sphere(1.0, 1)});
  EXPECT_EQ(ZelPQxCreatePolyBodyImporter(nullptr, nullptr, polyBody.get()), nullptr);
  EXPECT_EQ(ZelPQxCreatePolyBodyImporter(&factory, nullptr, nullptr), nullptr);
}

TEST(ZelPQxCreateCloseOperator, WeldsFacesWithinTheToleranceIntoAVolumeAndJournalsTheFaces) {
  ZelGeoFactory factory;
  // The six sides of a box as separate face domains, each side's points moved a little.
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(ZelMathPoint(0, 0, 0), ZelMathPoint(2, 3, 4)));
  ASSERT_NE(box, nullptr);
  ZelListPtrZelFace boxFaces;
  ZelListPtrZelVolume boxVolumes;
  box->GetVolumes(boxVolumes);
  boxVolumes[1]->GetFaces(boxFaces);
  ZelBody* loose = factory.CreateBody();
  // Keeps a reference to each face, because the faces serve as keys for the journal lookups at the
  // end.
  std::vector<nox::SharedPtr<ZelFace>> looseFaces;
  for (int f = 1; f <= boxFaces.Size(); ++f) {
    std::vector<ZelMathPoint> pts = boxFaces[f]->GetPoints();
    // Side f moves by 2e-5 * f in x and -1e-5 * f in y. Sides 1 and 2 end up about 2.2e-5 apart
    // and sides 1 and 6 about 1.1e-4, so all gaps lie between the two tolerances tried below.
    for (auto& p : pts) p = ZelMathPoint(p.x + 2e-5 * f, p.y - 1e-5 * f, p.z);
    looseFaces.push_back(nox::MakeShared<ZelFace>(factory, std::vector<ZelLoop*>{}, pts, boxFaces[f]->GetTriangles()));
    loose->AddDomain(looseFaces.back().get());
  }
  ZelNoxJournalList journal(nullptr, nullptr);
  {
    // This run gets no journal, so the journal read later holds entries of the successful run
    // only.
    std::unique_ptr<ZelIPQxCloseOperator> tight(ZelPQxCreateCloseOperator(&factory, ZelTopData(nullptr, nullptr), loose));
    ASSERT_NE(tight, nullptr);
    tight->SetCloseTolerance(1e-6);
    EXPECT_EQ(tight->Run(), E_FAIL);
    EXPECT_EQ(tight->GetResult(), nullptr);
  }
  std::unique_ptr<ZelIPQxCloseOperator> close(ZelPQxCreateCloseOperator(&factory, ZelTopData(nullptr, &journal), loose));
  close->SetCloseTolerance(1e-3);
  // A negative tolerance is ignored and the earlier value stays in force.
  close->SetCloseTolerance(-1.0);
  EXPECT_DOUBLE_EQ(close->GetCloseTolerance(), 1e-3);
  ASSERT_EQ(close->Run(), 0);
  ZelBody* result = close->GetResult();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(IsClosedVolumeBody(*result));
  // The box measures 2 * 3 * 4 = 24. The margin is wide because the welded corners come from
  // shifted points.
  EXPECT_NEAR(BodyVolume(*result), 24.0, 1e-3);
  ZelListPtrZelVolume volumes;
  result->GetVolumes(volumes);
  ASSERT_EQ(volumes.Size(), 1);
  ZelListPtrZelFace faces;
  volumes[1]->GetFaces(faces);
  EXPECT_EQ(faces.Size(), 6);
  for (const auto& face : looseFaces) {
    // Each loose face became one face of the result and, with the others, its volume.
    ZelListPtrZelCell lasts;
    // Positions start at 1: the image face comes first and the volume second. Asking for
    // kVolumeImages below leaves the volume alone.
    ASSERT_EQ(journal.FindLasts(face.get(), ZelNoxJournalList::kAnyImage, lasts), 2);
    EXPECT_GT(faces.Locate(static_cast<ZelFace*>(lasts[1])), 0);
    EXPECT_EQ(lasts[2], volumes[1]);
    ZelListPtrZelCell volumeImages;
    ASSERT_EQ(journal.FindLasts(face.get(), ZelNoxJournalList::kVolumeImages, volumeImages), 1);
    EXPECT_EQ(volumeImages[1], volumes[1]);
  }
  EXPECT_EQ(ZelPQxCreateCloseOperator(&factory, ZelTopData(), nullptr), nullptr);
}

TEST(ZelPQxCreateTopCreateDomains, AddsTheCellsAsNewDomainsOfANewBody) {
  ZelGeoFactory factory;
  ZelBody* neighbours = ZelTopTools::CreateBoxBody(factory, ZelMathBox(ZelMathPoint(0, 0, 0), ZelMathPoint(1, 1, 1)));
  ZelBody* iso = ZelTopTools::CreateBoxBody(factory, ZelMathBox(ZelMathPoint(1, 0, 0), ZelMathPoint(2, 1, 1)));
  ZelListPtrZelCell cells;
  cells.Append(iso->GetDomain(0));
  ZelListPtrZelCell domains;
  std::unique_ptr<ZelIPQxTopCreateDomains> op(
      ZelPQxCreateTopCreateDomains(neighbours, cells, ZelRawCollint(), domains, ZelTopData()));
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->Run(), 0);
  ZelBody* result = op->GetResult();
  ASSERT_NE(result, nullptr);
  EXPECT_NE(result, neighbours);
  // The new volume is imprinted on the face it touches: both volumes share it.
  ASSERT_EQ(result->GetNumberOfDomains(), 2);
  ASSERT_EQ(domains.Size(), 1);
  // The existing volume keeps place 0 and the added one follows it; domains reports the cell of
  // the result, not the one passed in.
  EXPECT_EQ(domains[1], result->GetDomain(1));
  EXPECT_NEAR(BodyVolume(*result), 2.0, 1e-12);
  ZelListPtrZelCell resultFaces;
  result->GetCells(resultFaces, 2);
  int faceCount = 0;
  // Cells of dimension 2 need not be faces, hence the type test.
  for (ZelCell* f : resultFaces) faceCount += f->IsATypeOf(ZelFaceType) ? 1 : 0;
  // Two boxes have 6 + 6 faces, and the one at x = 1 is stored once, which leaves 11.
  EXPECT_EQ(faceCount, 11);
  for (int d = 0; d < 2; ++d) {
    EXPECT_TRUE(static_cast<ZelVolume*>(result->GetDomain(d))->IsClosed());
    EXPECT_NEAR(static_cast<ZelVolume*>(result->GetDomain(d))->ComputeVolume(), 1.0, 1e-12);
  }

  ZelListPtrZelCell none, faceCells, out;
  ZelListPtrZelFace faces;
  static_cast<ZelVolume*>(iso->GetDomain(0))->GetFaces(faces);
  faceCells.Append(faces[1]);
  // An empty list and a cell that is not a volume are both refused by Run, not when the operator
  // is created.
  for (const ZelListPtrZelCell* bad : {&none, &faceCells}) {
    std::unique_ptr<ZelIPQxTopCreateDomains> refused(
        ZelPQxCreateTopCreateDomains(neighbours, *bad, ZelRawCollint(), out, ZelTopData()));
    EXPECT_EQ(refused->Run(), E_INVALIDARG);
    EXPECT_EQ(refused->GetResult(), nullptr);
  }
  EXPECT_EQ(out.Size(), 0);
  // The bodies are neighbours, iso and the one result; the refused runs add none.
  EXPECT_EQ(factory.GetBodyCount(), 3);
}

// A volume enclosed by others: after the imprint every volume is closed and reads its
// own volume (the enclosed one shares all its faces).
TEST(ZelPQxCreateTopCreateDomains, EnclosedVolumeClosesWithItsNeighbours) {
  ZelGeoFactory factory;
  std::vector<ZelMathBox> around;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        if (i != 1 || j != 1 || k != 1) around.emplace_back(i, i + 1, j, j + 1, k, k + 1);
  ZelBody* neighbours = ZelTopTools::CreateBoxesBody(factory, around);
  ZelBody* inner = ZelTopTools::CreateBoxBody(factory, ZelMathBox(1, 2, 1, 2, 1, 2));
  ZelListPtrZelCell cells, domains;
  cells.Append(inner->GetDomain(0));
  std::unique_ptr<ZelIPQxTopCreateDomains> op(
      ZelPQxCreateTopCreateDomains(neighbours, cells, ZelRawCollint(), domains, ZelTopData()));
  ASSERT_EQ(op->Run(), 0);
  ZelBody* result = op->GetResult();
  ASSERT_NE(result, nullptr);
  ZelListPtrZelVolume volumes;
  result->GetVolumes(volumes);
  // The 3 x 3 x 3 grid without its middle gives 26 boxes, and the inserted one fills the gap.
  ASSERT_EQ(volumes.Size(), 27);
  for (ZelVolume* v : volumes) {
    EXPECT_TRUE(v->IsClosed());
    EXPECT_NEAR(v->ComputeVolume(), 1.0, 1e-9);
  }
  ASSERT_EQ(domains.Size(), 1);
  EXPECT_NEAR(static_cast<ZelVolume*>(domains[1])->GetBoundingBox().Low().x, 1.0, 1e-12);
}

TEST(ZelPQxCreateCloseOperator, KeepsAClosedBodyWhoseWeldWouldMakeItNonManifold) {
  ZelGeoFactory factory;
  // Two boxes 5e-4 apart: welding at 1e-3 would glue their facing sides together.
  Mesh boxes = Box({0, 0, 0}, {1, 1, 1});
  const Mesh second = Box({1 + 5e-4, 0, 0}, {2, 1, 1});
  const int offset = static_cast<int>(boxes.points.size());
  boxes.points.insert(boxes.points.end(), second.points.begin(), second.points.end());
  // The indices of the second box move past the points of the first, so the boxes share no point
  // and form two closed shells in one face.
  for (const auto& t : second.triangles) boxes.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
  auto polyBody = MakePolyBody({boxes});
  const Imported imported = Import(factory, polyBody.get());
  ASSERT_EQ(imported.rc, 0);
  std::unique_ptr<ZelIPQxCloseOperator> close(ZelPQxCreateCloseOperator(&factory, ZelTopData(), imported.body));
  close->SetCloseTolerance(1e-3);
  ASSERT_EQ(close->Run(), 0);
  ASSERT_NE(close->GetResult(), nullptr);
  EXPECT_TRUE(IsClosedVolumeBody(*close->GetResult()));
  // The second box is 1 - 5e-4 long. Pulling the facing sides together would make the sum 2.0, so
  // this also shows that the points did not move.
  EXPECT_NEAR(BodyVolume(*close->GetResult()), 2.0 - 5e-4, 1e-9);
}


// An enclosed hollow volume whose outer faces are triangulated finer than its neighbours'
// (and a ball in its hollow): the outer faces become the faces it shares with them.
TEST(ZelPQxCreateTopCreateDomains, EnclosedHollowVolumeKeepsTheFacesItShares) {
  ZelGeoFactory factory;
  std::vector<ZelMathBox> around;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        if (i != 1 || j != 1 || k != 1) around.emplace_back(4 * i, 4 * i + 4, 4 * j, 4 * j + 4, 4 * k, 4 * k + 4);
  ZelBody* neighbours = ZelTopTools::CreateBoxesBody(factory, around);
  const Mesh hollow = Joined({GridBox({4, 4, 4}, {8, 8, 8}, 7, false), GridBox({4.2, 4.2, 4.2}, {7.8, 7.8, 7.8}, 3, true),
                              Sphere(1.5, 2, {6, 6, 6})});
  // The ball is faceted, so the reference is the volume of the mesh itself, not a formula.
  const double expected = Volume(hollow);
  auto polyBody = MakePolyBody({hollow});
  const Imported inner = Import(factory, polyBody.get());
  ASSERT_EQ(inner.rc, 0);
  // Checked before the insertion, so that a difference found later must come from the domain
  // creation.
  ASSERT_NEAR(BodyVolume(*inner.body), expected, 1e-9);
  ZelListPtrZelCell cells, domains;
  cells.Append(inner.body->GetDomain(0));
  std::unique_ptr<ZelIPQxTopCreateDomains> op(
      ZelPQxCreateTopCreateDomains(neighbours, cells, ZelRawCollint(), domains, ZelTopData()));
  ASSERT_EQ(op->Run(), 0);
  ZelBody* result = op->GetResult();
  ASSERT_NE(result, nullptr);
  ZelListPtrZelVolume volumes;
  result->GetVolumes(volumes);
  ASSERT_EQ(volumes.Size(), 27);
  ASSERT_EQ(domains.Size(), 1);
  for (ZelVolume* v : volumes) {
    EXPECT_TRUE(v->IsClosed());
    // Each neighbour is a 4^3 box of volume 64. The narrow margin means that sharing faces may
    // change their triangles but not the shape.
    EXPECT_NEAR(v->ComputeVolume(), v == domains[1] ? expected : 64.0, 1e-9);
  }
}

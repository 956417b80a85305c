// Open shells: bounding edges of polyhedral bodies, their import as face bodies, their
// clip by a closed body and the journal check of the import.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "ZelPQxCreatePolyBodyImporterTestMeshes.h"
#include "ZelPQxCreateTopCheckJournal.h"
#include "ZelPQxCreateTopRelimitBody.h"
#include "ZelPolyBodyBoundingEdgesCreator.h"
#include "ZelTopTools.h"

using namespace zel_poly_test;

namespace {

// A square [x0, x1] x [y0, y1] at height z, n x n cells, two triangles each, upward.
Mesh Grid(double x0, double x1, double y0, double y1, double z, int n) {
  // Points are stored row by row, n + 1 to a row, and every index below depends on that order. The
  // count n must be at least 1, since it divides both spans.
  Mesh m;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) m.points.push_back({x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * j / n, z});
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // The corners are a at lower left, b next in x, c next in y and d across from a. With n = 3,
      // cell i = 1, j = 2 has a = 2 * 4 + 1 = 9, b = 10, c = 13 and d = 14.
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      // Both triangles run counter-clockwise seen from above, and they use the diagonal a-d in
      // opposite directions, so the cell is consistently oriented.
      m.triangles.push_back({a, b, d});
      m.triangles.push_back({a, d, c});
    }
  return m;
}

// Sums the areas of the faces among the cells of dimension 2. The cast to ZelFace is unchecked, so
// the type test has to come before it.
double Area(const ZelBody& iBody) {
  ZelListPtrZelCell cells;
  iBody.GetCells(cells, 2);
  double area = 0.0;
  for (ZelCell* c : cells)
    if (c->IsATypeOf(ZelFaceType)) area += static_cast<ZelFace*>(c)->GetArea();
  return area;
}

// Counts by type alone. The callers ask for volumes, shells, faces' edges alike, so the cells are
// fetched with -1 and not with one dimension as in Area.
int CountCells(const ZelBody& iBody, unsigned iType) {
  ZelListPtrZelCell cells;
  iBody.GetCells(cells, -1);
  int n = 0;
  for (ZelCell* c : cells)
    if (c->IsATypeOf(iType)) ++n;
  return n;
}

}  // namespace

TEST(ZelPolyBodyBoundingEdgesCreator, ChainsEachBoundaryLoopAndSplitsWhereLoopsTouch) {
  // A square: one closed loop of its 4 n border bars.
  auto square = MakePolyBody({Grid(0, 1, 0, 1, 0, 3)});
  ASSERT_EQ(ZelPolyBodyBoundingEdgesCreator::Run(square.get(), nullptr, nullptr), S_OK);
  ASSERT_EQ(square->GetEdgeCount(), 1);
  // Edges are numbered from 1 to GetEdgeCount(). With one edge, the numbers 0 and 2 lie just
  // outside the range and give null.
  EXPECT_EQ(square->GetEdge(0), nullptr);
  EXPECT_EQ(square->GetEdge(2), nullptr);
  EXPECT_TRUE(square->GetEdge(1)->IsClosed());
  // A closed edge repeats its first point at the end: 4 * 3 = 12 bars give 13 points. The 3 bars
  // around the missing sphere triangle give 4 points in the same way.
  EXPECT_EQ(square->GetEdge(1)->GetPoints().size(), 13u);
  // A closed sphere has none; a sphere with one triangle taken out has one loop of 3 bars.
  Mesh sphere = Sphere(1.0, 2);
  auto closed = MakePolyBody({sphere});
  ASSERT_EQ(ZelPolyBodyBoundingEdgesCreator::Run(closed.get(), nullptr, nullptr), S_OK);
  EXPECT_EQ(closed->GetEdgeCount(), 0);
  // Only the triangle goes. Its three points stay in use by their other triangles, so the hole is
  // bounded by exactly three bars.
  sphere.triangles.pop_back();
  auto open = MakePolyBody({sphere});
  ASSERT_EQ(ZelPolyBodyBoundingEdgesCreator::Run(open.get(), nullptr, nullptr), S_OK);
  ASSERT_EQ(open->GetEdgeCount(), 1);
  EXPECT_EQ(open->GetEdge(1)->GetPoints().size(), 4u);
  // Two triangles meeting at one point: four boundary bars there, two edges.
  Mesh bow;
  // The triangles share point 0 and no bar, so each one has its own loop of three bars through the
  // origin.
  bow.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}};
  bow.triangles = {{0, 1, 2}, {0, 3, 4}};
  auto bowtie = MakePolyBody({bow});
  ASSERT_EQ(ZelPolyBodyBoundingEdgesCreator::Run(bowtie.get(), nullptr, nullptr), S_OK);
  ASSERT_EQ(bowtie->GetEdgeCount(), 2);
  // Each loop has to be cut at the shared point, so both edges start and end there. One edge
  // running through all six bars would carry the origin in its middle and fail the count above.
  for (int e = 1; e <= 2; ++e) {
    EXPECT_EQ(bowtie->GetEdge(e)->GetPoints().front(), ZelMathPoint(0, 0, 0));
    EXPECT_EQ(bowtie->GetEdge(e)->GetPoints().back(), ZelMathPoint(0, 0, 0));
  }
  EXPECT_EQ(ZelPolyBodyBoundingEdgesCreator::Run(nullptr, nullptr, nullptr), E_INVALIDARG);
}

TEST(ZelPQxCreatePolyBodyImporter, ImportsAnOpenSurfaceAsAFaceBodyWithOneEdgePerBoundingEdge) {
  ZelGeoFactory factory;
  auto polyBody = MakePolyBody({Grid(0, 2, 0, 1, 0, 4)});
  // The bounding edges are made before the import, because the test later asks the importer for
  // the cell that came from edge 1 of this polyhedral body.
  ASSERT_EQ(ZelPolyBodyBoundingEdgesCreator::Run(polyBody.get(), nullptr, nullptr), S_OK);
  std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&factory, nullptr, polyBody.get()));
  ZelBody* body = nullptr;
  ASSERT_EQ(importer->Run(body), S_OK);
  ASSERT_TRUE(body);
  // The start value is not a valid dimension, so a result of 2 shows that the call really wrote
  // it.
  int dim = -1;
  unsigned char homogeneous = 1, manifold = 1;
  body->GetBodyDimension(dim, homogeneous, manifold, nullptr);
  EXPECT_EQ(dim, 2);
  EXPECT_EQ(CountCells(*body, ZelVolumeType), 0);
  EXPECT_EQ(CountCells(*body, ZelShellType), 1);
  EXPECT_EQ(CountCells(*body, ZelEdgeType), 1);
  EXPECT_NEAR(Area(*body), 2.0, 1e-12);
  // The second argument counts the cells made from one polyhedral cell, from 0. The edge gives a
  // single cell, so index 1 yields null below.
  ZelCell* face = importer->GetCellFromPolyCell(polyBody->GetFace(0), 0);
  ZelCell* edge = importer->GetCellFromPolyCell(polyBody->GetEdge(1), 0);
  ASSERT_TRUE(face && edge);
  EXPECT_TRUE(face->IsATypeOf(ZelFaceType) && body->ContainsCell(face));
  EXPECT_TRUE(edge->IsATypeOf(ZelEdgeType) && body->ContainsCell(edge));
  EXPECT_EQ(importer->GetCellFromPolyCell(polyBody->GetEdge(1), 1), nullptr);
  EXPECT_EQ(static_cast<ZelEdge*>(edge)->GetPolyline().size(), 17u);  // 16 border bars
}

// Imports an open surface, clips it by a box and compares the remaining area with a value found
// without the operator. The result must have no volume: the part of the box boundary inside the
// surface is not added as a cap.
TEST(ZelPQxCreateTopRelimitBody, ClipsAFaceBodyByAClosedBodyAndLeavesTheCutOpen) {
  struct Case {
    const char* name;
    Mesh surface;
    double area;  // by another method: the square's part inside, or an eighth of the sphere
  };
  // The icosphere is symmetric in the coordinate planes: an octant holds an eighth of it.
  // One triangle of the opposite octant is left out so that it imports as a face body.
  Mesh sphere = Sphere(1.0, 4);
  // The reference is the area of the flat triangles, each half the length of a cross product. The
  // area of the smooth sphere is larger and would miss the tight tolerance used below.
  double sphereArea = 0.0;
  for (const auto& t : sphere.triangles) {
    const ZelMathPoint a = sphere.points[static_cast<size_t>(t[0])], b = sphere.points[static_cast<size_t>(t[1])],
                       c = sphere.points[static_cast<size_t>(t[2])];
    sphereArea += 0.5 * (b - a).Cross(c - a).Norm();
  }
  Mesh holed = sphere;
  // Takes out the first triangle whose three points all have strictly negative coordinates. The
  // cutting box lies in the positive octant, so the hole cannot change the clipped area. The loop
  // stops at once, as one hole is enough to open the surface.
  for (size_t t = 0; t < holed.triangles.size(); ++t) {
    bool negative = true;
    for (int v : holed.triangles[t]) {
      const ZelMathPoint& p = holed.points[static_cast<size_t>(v)];
      negative = negative && p.x < 0 && p.y < 0 && p.z < 0;
    }
    if (negative) {
      holed.triangles.erase(holed.triangles.begin() + static_cast<long>(t));
      break;
    }
  }
  // The square spans -1 to 2 both ways at z = 0.5, and the box keeps 0 to 1.5 of each, which is
  // 2.25. The sphere has radius 1 and the box side is 1.5, so only the three box sides through the
  // origin cut it.
  const Case cases[] = {{"square across the box", Grid(-1, 2, -1, 2, 0.5, 5), 1.5 * 1.5},
                        {"sphere about a box corner", holed, sphereArea / 8.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelGeoFactory factory;
    ZelBody* cutting = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1.5, 0, 1.5, 0, 1.5));
    ZelBody* toCut = nullptr;
    {
      // The importer is gone at the end of this block while toCut is used after it, so the
      // imported body has to outlive its importer.
      std::unique_ptr<ZelPQxPolyBodyImporter> importer(
          ZelPQxCreatePolyBodyImporter(&factory, nullptr, MakePolyBody({c.surface}).get()));
      ASSERT_EQ(importer->Run(toCut), S_OK);
    }
    // Declared before the operator that gets its address, so it is destroyed after that operator.
    ZelNoxJournalList journal(nullptr, nullptr);
    std::unique_ptr<ZelIPQxTopRelimitBody> relimit(
        ZelPQxCreateTopRelimitBody(&factory, ZelTopData(nullptr, &journal), cutting, toCut, 1));
    ASSERT_EQ(relimit->Run(), S_OK);
    ZelBody* result = relimit->GetResult();
    ASSERT_TRUE(result);
    EXPECT_NEAR(Area(*result), c.area, 1e-9 + 1e-12 * c.area);
    EXPECT_EQ(CountCells(*result, ZelVolumeType), 0);
    EXPECT_GE(CountCells(*result, ZelEdgeType), 1);
    const ZelMathBox box = result->GetBoundingBox();
    // The square reached from x = -1 to x = 2 before the clip, so these bounds show that the parts
    // outside the box are gone.
    EXPECT_GE(box.Low().x, -1e-9);
    EXPECT_LE(box.High().x, 1.5 + 1e-9);
    // The result's face comes from the input face.
    ZelListPtrZelCell faces;
    toCut->GetCells(faces, 2);
    ZelListPtrZelINoxObject images;
    for (ZelCell* f : faces)
      if (f->IsATypeOf(ZelFaceType)) journal.FindLasts(f, ZelNoxJournalList::kAnyImage, images);
    EXPECT_GE(images.Size(), 1);
  }
}

// Reports the cells of one imported shell to a fresh journal in three ways and reads the checker's
// verdict, 0 for a pass and 1 for a failure.
TEST(ZelPQxCreateTopCheckJournal, PassesOnlyWhenEveryFaceAndEdgeIsReportedFromDeclaredCells) {
  ZelGeoFactory factory;
  ZelBody* input = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  // This body is never given to AddInputBody, so faces reported as coming from its cells have an
  // undeclared origin.
  ZelBody* other = ZelTopTools::CreateBoxBody(factory, ZelMathBox(2, 3, 0, 1, 0, 1));
  auto polyBody = MakePolyBody({Grid(0, 1, 0, 1, 0.5, 2)});
  std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&factory, nullptr, polyBody.get()));
  ZelBody* shell = nullptr;
  ASSERT_EQ(importer->Run(shell), S_OK);
  ZelListPtrZelCell inputFaces, otherFaces, shellCells;
  input->GetCells(inputFaces, 2);
  other->GetCells(otherFaces, 2);
  shell->GetCells(shellCells, -1);
  struct Case {
    const char* name;
    bool reportEdges;
    ZelListPtrZelCell* origins;
    int verdict;
  };
  const Case cases[] = {{"faces and edges", true, &inputFaces, 0},
                        {"edges missing", false, &inputFaces, 1},
                        {"faces from an undeclared body", true, &otherFaces, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelNoxJournalList journal(nullptr, nullptr);
    for (ZelCell* cell : shellCells) {
      if (cell->IsATypeOf(ZelFaceType)) journal.ReportCreation(*c.origins, cell, nullptr);
      // Edges are reported with an empty list of origins. The first case still expects verdict 0,
      // so an edge needs a report but no parent.
      if (cell->IsATypeOf(ZelEdgeType) && c.reportEdges) journal.ReportCreation(ZelListPtrZelCell(), cell, nullptr);
    }
    std::unique_ptr<ZelIPQxTopCheckJournal> checker(
        ZelPQxCreateTopCheckJournal(nullptr, &factory, ZelTopData(nullptr, &journal), shell));
    ASSERT_TRUE(checker);
    checker->AddInputBody(input, 32);
    EXPECT_EQ(checker->GetVerdict(), 1);  // failed until a run completes
    // Run returns S_OK in the failing cases too: it tells that the check was carried out, and only
    // the verdict tells what it found.
    EXPECT_EQ(checker->Run(), S_OK);
    EXPECT_EQ(checker->GetVerdict(), c.verdict);
  }
  // A missing journal is refused when the check runs, and the verdict stays at 1. A null body is
  // refused earlier, by the creating function.
  std::unique_ptr<ZelIPQxTopCheckJournal> noJournal(ZelPQxCreateTopCheckJournal(nullptr, &factory, ZelTopData(), shell));
  EXPECT_EQ(noJournal->Run(), E_FAIL);
  EXPECT_EQ(noJournal->GetVerdict(), 1);
  EXPECT_EQ(ZelPQxCreateTopCheckJournal(nullptr, &factory, ZelTopData(), nullptr), nullptr);
}

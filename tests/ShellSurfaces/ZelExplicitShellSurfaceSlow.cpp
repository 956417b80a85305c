// Shell areas of periodic surfaces cut by their box, against independent values.
#include "ZelCreateTPMSShellSurfaceTopOper.h"
#include "ZelCreateTPMSTopOper.h"
#include "ZelNoxLevels.h"
#include "ZelShellSurfaceTestSupport.h"

using namespace shells;

namespace {

// Sum of the cosines of X, Y and Z in prefix form, where each operator comes before its operands.
// The factor is 2π / 10, so the field has period 10 and one box of side 10 holds exactly one cell
// of the surface.
const std::string kSchwarzP = "+ + c * f0.6283185307179586 X c * f0.6283185307179586 Y c * f0.6283185307179586 Z ";

// Walks the triangles once for the bounds and the flat area, then the edges for the position of
// the open boundary. Y and Z are fixed to [0, 10]; only the length in X varies, so boxes of
// another side can't be checked here. The checks are non-fatal, so one call may report many
// points.
void ExpectCutByTheBox(const ZelBody& iShell, double iLengthX) {
  const Triangles tris = TrianglesOf(iShell);
  const double tol = 1e-3;
  // Area lying in a face plane of the box: slivers of the cut at most (caps of a solid
  // cut would bring about 300).
  double inPlane = 0.0;
  for (const auto& t : tris.all) {
    for (const ZelMathPoint& p : t) {
      EXPECT_GE(p.x, -tol);
      EXPECT_LE(p.x, iLengthX + tol);
      EXPECT_GE(p.y, -tol);
      EXPECT_LE(p.y, 10 + tol);
      EXPECT_GE(p.z, -tol);
      EXPECT_LE(p.z, 10 + tol);
    }
    // A triangle adds its area only when all three corners are within tol of the same plane. One
    // that merely touches the plane with a corner or an edge adds nothing.
    for (int axis = 0; axis < 3; ++axis)
      for (double plane : {0.0, axis == 0 ? iLengthX : 10.0})
        if (std::fabs(t[0][axis] - plane) < tol && std::fabs(t[1][axis] - plane) < tol &&
            std::fabs(t[2][axis] - plane) < tol)
          inPlane += 0.5 * (t[1] - t[0]).Cross(t[2] - t[0]).Norm();
  }
  EXPECT_LT(inPlane, 1e-3);
  // Boundary vertices lie on a face of the box.
  for (ZelCell* c : body_ops::CellsOf(iShell, 1)) {
    // The cast below is unchecked, so cells of another type have to be skipped first.
    if (!c->IsATypeOf(ZelEdgeType)) continue;
    for (const ZelMathPoint& p : static_cast<ZelEdge*>(c)->GetPolyline()) {
      // The faces of every box of the row (each volume is cut by its own box).
      double d = std::min({std::fabs(p.y), std::fabs(p.y - 10), std::fabs(p.z), std::fabs(p.z - 10)});
      // For a length of 20 this tries the planes x = 0, 10 and 20. The middle plane counts because
      // the shells of two neighbouring volumes both end there. The added tol keeps the last plane
      // in the loop despite rounding.
      for (double x = 0.0; x <= iLengthX + tol; x += 10.0) d = std::min(d, std::fabs(p.x - x));
      EXPECT_LT(d, tol);
    }
  }
}

}  // namespace

TEST_F(ShellSurfaceTest, ShellAreasMatchTheLevelSetAreas) {
  struct Case {
    const char* name;
    std::string text;
    int boxes;
    double area;
  };
  const Case cases[] = {{"default gyroid", "", 1, 309.17}, {"Schwarz P nodal surface", kSchwarzP, 1, 235.26}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelBody* body = Boxes(c.boxes, c.text.c_str());
    MakeOperator(body);
    const RunOutcome run = RunCaptured(*op);
    ASSERT_EQ(run.code, 0) << run.out << run.ErrorId();
    // Fatal, because the result is dereferenced from here on.
    ASSERT_TRUE(run.result);
    EXPECT_NEAR(TrianglesOf(*run.result).Area() / c.area, 1.0, 0.005) << "step " << op->GetDiscretizationStep();
    std::cout << c.name << ": area " << TrianglesOf(*run.result).Area() << " step " << op->GetDiscretizationStep()
              << std::endl;
    ExpectCutByTheBox(*run.result, 10.0 * c.boxes);
  }
}

// Obtains the implicit body in three ways, from plain text, from the TPMS operator or from the
// TPMS shell operator, then sends each through the same shell operator and the same checks.
TEST_F(ShellSurfaceTest, TPMSShellOperatorFieldsAndTwoBoxes) {
  struct Case {
    const char* name;
    bool sheet;  // the TPMS operator's sheet text (both walls) instead of the shell operator's
    int boxes;
    double area;
  };
  // The areas depend on each other: a thickness of 0.5 puts a wall 0.25 from the middle surface
  // with area 306.04, both walls give 2 * 306.04 = 612.08, and two boxes give 2 * 309.17 = 618.34.
  const Case cases[] = {{"TPMS shell, one-sided offset 0.25", false, 1, 306.04},
                        {"TPMS sheet, both walls", true, 1, 612.08},
                        {"two boxes, default gyroid", false, 2, 618.34}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelBody* body = nullptr;
    if (c.boxes == 2) {
      body = Boxes(2, "");
    } else {
      ZelBody* box = body_ops::MakeBoxesBody(factory, {ZelMathBox(0, 10, 0, 10, 0, 10)});
      ZelTopData topData;
      if (c.sheet) {
        // This operator ends with its block while its result is used further down, so the body
        // must not depend on the operator's lifetime.
        std::unique_ptr<ZelCreateTPMSTopOper> tpms(ZelCreateCreateTPMSTopOper(&factory, &topData, box));
        tpms->SetVolume(body_ops::VolumeOf(*box, 1));
        tpms->SetTPMSType(ZelTPMSTypeGyroid);
        tpms->SetPatternLength(10.0);
        tpms->SetThickness(0.5);
        ASSERT_EQ(RunCaptured(*tpms).code, 0);
        body = tpms->GetResult();
      } else {
        std::unique_ptr<ZelCreateTPMSShellSurfaceTopOper> tpms(
            ZelCreateCreateTPMSShellSurfaceTopOper(&factory, &topData, box));
        tpms->SetVolume(body_ops::VolumeOf(*box, 1));
        tpms->SetTPMSType(ZelTPMSTypeGyroid);
        tpms->SetPatternLength(10.0);
        tpms->SetThickness(0.5);
        ASSERT_EQ(RunCaptured(*tpms).code, 0);
        body = tpms->GetResult();
      }
    }
    ASSERT_TRUE(body);
    MakeOperator(body);
    const RunOutcome run = RunCaptured(*op);
    ASSERT_EQ(run.code, 0) << run.out << run.ErrorId();
    EXPECT_NEAR(TrianglesOf(*run.result).Area() / c.area, 1.0, 0.005) << TrianglesOf(*run.result).Area();
    ExpectCutByTheBox(*run.result, 10.0 * c.boxes);
    if (c.boxes == 2) {
      // One shell per volume: the two are gathered in one body but not merged across the shared
      // face.
      EXPECT_EQ(CountCells(*run.result, ZelShellType), 2);
    }
    op.reset();
  }
}

// Uses shapes whose area and genus have closed formulas, then varies the component count and the
// version level to see which of three spheres survive.
TEST_F(ShellSurfaceTest, GenusAndComponentsOfSpheresAndTori) {
  // Distance to (5, 5, 5) minus 3, a sphere of area 4π * 9.
  const std::string sphere3 = "- r + + q - X f5 q - Y f5 q - Z f5 f3 ";
  // The distance to the Z axis through (5, 5) minus 3 is combined with Z - 5, then 1 is
  // subtracted. This is a torus of radii 3 and 1, with area 4π² * 3 * 1.
  const std::string torus = "- r + q - r + q - X f5 q - Y f5 f3 q - Z f5 f1 ";
  // Three disjoint spheres of radii 1, 1.5 and 2 inside the box.
  const std::string three =
      "U U - r + + q - X f2 q - Y f2 q - Z f5 f1 - r + + q - X f5 q - Y f7 q - Z f5 f1.5 "
      "- r + + q - X f7.5 q - Y f3 q - Z f5 f2 ";
  struct Case {
    const char* name;
    std::string text;
    int components;
    short level;
    int genus;  // -100: not checked
    double area;
    const char* line;
  };
  // One below a version threshold selects the behaviour from before that threshold.
  const short older = ZelNoxVersionLevel_BuildExplicitShellSurface_ConnectedComponentsInClashWithCavity - 1;
  const short noCounts = ZelNoxVersionLevel_BuildExplicitShellSurface_UseNbConnectedCompoent - 1;
  const Case cases[] = {
      {"sphere", sphere3, -1, 0, 0, 4 * M_PI * 9, nullptr},
      {"torus", torus, -1, 0, 1, 4 * M_PI * M_PI * 3, nullptr},
      {"three spheres, count 2", three, 2, 0, -100, 4 * M_PI * (4 + 2.25), nullptr},
      {"three spheres, count 0 at the newest level", three, 0, 0, -100, 4 * M_PI * (4 + 2.25 + 1),
       "Call ExtractConnectedComponentInClashWithCavity with nbConnectedComponents=0"},
      {"three spheres, count 0 below it", three, 0, older, -100, 4 * M_PI * 4, "default behaviour will be used"},
      {"three spheres, count -1 without counts", three, -1, noCounts, -100, 4 * M_PI * 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZelBody* body = Boxes(1, c.text.c_str());
    MakeOperator(body, c.level);
    op->SetNbConnectedComponents(c.components);
    op->EnableGenusComputation(true);
    const RunOutcome run = RunCaptured(*op);
    ASSERT_EQ(run.code, 0) << run.out << run.ErrorId();
    // The genus is compared only for the single closed surfaces.
    if (c.genus != -100) {
      EXPECT_EQ(op->GetIsoSurfaceGenus(), c.genus);
    }
    // The expected area tells which spheres were kept: 4π * 6.25 the two largest, 4π * 7.25 all
    // three, 4π * 4 the largest alone.
    EXPECT_NEAR(TrianglesOf(*run.result).Area() / c.area, 1.0, 0.01) << TrianglesOf(*run.result).Area();
    if (c.line) {
      EXPECT_NE(run.out.find(c.line), std::string::npos);
    }
    op.reset();
    // MakeOperator changes the level only for a positive value, so without this a following case
    // with level 0 would run at the lowered one.
    SetKilnNoxLevelForTest(0);
  }
  // The debug switch keeps three whatever the count.
  ZelNoxSetDebugAvailableForTest(1);
  setenv("BuildTPMSShellSurfaceConnectedComponentCount", "3", 1);
  // The variable has to be set before this call and can be cleared right after it, since the
  // switch keeps the value read here.
  ZelBuildTPMSShellSurfaceFromImplicitExpression::ReloadSwitchesForTest();
  unsetenv("BuildTPMSShellSurfaceConnectedComponentCount");
  ZelBody* body = Boxes(1, three.c_str());
  MakeOperator(body);
  // A count of 1 would leave only the sphere of radius 2, so the full area below shows that the
  // switch overrides it.
  op->SetNbConnectedComponents(1);
  const RunOutcome run = RunCaptured(*op);
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NEAR(TrianglesOf(*run.result).Area() / (4 * M_PI * (4 + 2.25 + 1)), 1.0, 0.01);
}

// Records the operator before it runs, rebuilds it in a second factory and requires the same mesh,
// not just a similar one.
TEST_F(ShellSurfaceTest, ReplayGivesTheSameShell) {
  ZelBody* body = Boxes(1, "");
  MakeOperator(body);
  const auto bytes = body_ops::Record(factory, *op);
  ASSERT_FALSE(bytes.empty());
  const RunOutcome first = RunCaptured(*op);
  ASSERT_EQ(first.code, 0);
  // The points are copied out here, so the comparison does not need the first body any more.
  const Triangles a = TrianglesOf(*first.result);
  ZelGeoFactory replayFactory;
  auto loaded = body_ops::Load<ZelBuildExplicitShellSurfaceTopOper>(replayFactory, bytes, 2,
                                                                   ZelLoadZelBuildExplicitShellSurface);
  ASSERT_TRUE(loaded.op);
  const RunOutcome second = RunCaptured(*loaded.op);
  ASSERT_EQ(second.code, 0) << second.out;
  const Triangles b = TrianglesOf(*second.result);
  // Equal areas could come from different meshes; the triangle count is a second witness.
  EXPECT_EQ(a.all.size(), b.all.size());
  EXPECT_DOUBLE_EQ(a.Area(), b.Area());
}

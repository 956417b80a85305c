// Shell areas of periodic surfaces cut by their box, against independent values.
#include "ZelShellSurfaceTestSupport.h"

using namespace shells;

namespace {

const std::string kSchwarzP = "+ + c * f0.6283185307179586 X c * f0.6283185307179586 Y c * f0.6283185307179586 Z ";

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
    for (int axis = 0; axis < 3; ++axis)
      for (double plane : {0.0, axis == 0 ? iLengthX : 10.0})
        if (std::fabs(t[0][axis] - plane) < tol && std::fabs(t[1][axis] - plane) < tol &&
            std::fabs(t[2][axis] - plane) < tol)
          inPlane += 0.5 * (t[1] - t[0]).Cross(t[2] - t[0]).Norm();
  }
  EXPECT_LT(inPlane, 1e-3);
  // Boundary vertices lie on a face of the box.
  for (ZelCell* c : body_ops::CellsOf(iShell, 1)) {
    if (!c->IsATypeOf(ZelEdgeType)) continue;
    for (const ZelMathPoint& p : static_cast<ZelEdge*>(c)->GetPolyline()) {
      const double d = std::min({std::fabs(p.x), std::fabs(p.x - iLengthX), std::fabs(p.y), std::fabs(p.y - 10),
                                 std::fabs(p.z), std::fabs(p.z - 10)});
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
    ASSERT_TRUE(run.result);
    EXPECT_NEAR(TrianglesOf(*run.result).Area() / c.area, 1.0, 0.005) << "step " << op->GetDiscretizationStep();
    std::cout << c.name << ": area " << TrianglesOf(*run.result).Area() << " step " << op->GetDiscretizationStep()
              << std::endl;
    ExpectCutByTheBox(*run.result, 10.0 * c.boxes);
  }
}

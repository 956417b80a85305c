/*
 * Builds rows of boxes that carry an implicit text, runs the explicit-shell operator on them and
 * measures the resulting faces. A test normally goes from Boxes to MakeOperator, sets options on
 * op or Ext(), calls RunCaptured and hands the result to TrianglesOf or CountCells. The factory,
 * the journal and the current operator are shared by all steps of a test. Version level and
 * switches are process-wide, so the fixture restores them after each test.
 */
#pragma once
// Bodies, runs and measures shared by the shell-surface tests.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "../BodyOperators/BodyOperatorsSupport.h"
#include "ZelBody.h"
#include "ZelBuildExplicitShellSurfaceTopExt.h"
#include "ZelBuildExplicitShellSurfaceTopOper.h"
#include "ZelBuildTPMSShellSurfaceFromImplicitExpression.h"
#include "ZelCells.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelMathDebug.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxOutput.h"
#include "ZelNoxVersionDefinition.h"
#include "ZelPQxTopTools.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"
#include "ZelTestRun.h"

namespace shells {

using zeltest::RunCaptured;
using zeltest::RunOutcome;

// Faces of a body with their triangles in model points.
struct Triangles {
  std::vector<std::array<ZelMathPoint, 3>> all;
  // Half the length of the cross product of two sides: (0,0,0), (1,0,0), (0,1,0) gives 0.5. An
  // empty list gives 0.
  double Area() const {
    double a = 0.0;
    for (const auto& t : all) a += 0.5 * (t[1] - t[0]).Cross(t[2] - t[0]).Norm();
    return a;
  }
};
// Resolves each triangle's indices into the points of its own face and copies them, so the result
// stays usable without the body. Vertices shared by triangles are repeated.
inline Triangles TrianglesOf(const ZelBody& iBody) {
  Triangles out;
  ZelListPtrZelCell cells;
  iBody.GetCells(cells, 2);
  for (ZelCell* c : cells) {
    if (!c->IsATypeOf(ZelFaceType)) continue;
    const auto* f = static_cast<const ZelFace*>(c);
    for (const auto& t : f->GetTriangles())
      out.all.push_back({f->GetPoints()[static_cast<size_t>(t[0])], f->GetPoints()[static_cast<size_t>(t[1])],
                         f->GetPoints()[static_cast<size_t>(t[2])]});
  }
  return out;
}

inline int CountCells(const ZelBody& iBody, unsigned iType) {
  int n = 0;
  for (ZelCell* c : body_ops::CellsOf(iBody))
    if (c->IsATypeOf(iType)) ++n;
  return n;
}

class ShellSurfaceTest : public testing::Test {
 protected:
  void TearDown() override {
    // The operator goes first, while the settings it ran with are still in place.
    op.reset();
    SetKilnNoxLevelForTest(0);
    ZelNoxVersionResetForTest();
    ZelNoxSetDebugAvailableForTest(-1);
    ZelBuildTPMSShellSurfaceFromImplicitExpression::ReloadSwitchesForTest();
    ZelBuildExplicitShellSurfaceTopExt::ReloadSwitchesForTest();
  }

  // N boxes [10 (k-1), 10 k] x [0, 10] x [0, 10] in a row sharing their faces, each volume
  // carrying iText (the create-implicit-body operator, one volume after another).
  ZelBody* Boxes(int iCount, const char* iText, double iSide = 10.0) {
    std::vector<ZelMathBox> boxes;
    // With a side of 2.5, box k = 1 spans [2.5, 5] in X.
    for (int k = 0; k < iCount; ++k) boxes.emplace_back(iSide * k, iSide * (k + 1), 0, iSide, 0, iSide);
    ZelBody* body = body_ops::MakeBoxesBody(factory, boxes);
    // Each round continues with the body returned by the previous one and looks the volume up in
    // it; a null body ends the loop. Volumes count from 1.
    for (int k = 1; k <= iCount && body; ++k) body = body_ops::Attach(factory, body, body_ops::VolumeOf(*body, k), iText);
    EXPECT_TRUE(body);
    return body;
  }

  // iLevel > 0: the build's best level (the operator's configuration) lowered to it.
  ZelBuildExplicitShellSurfaceTopOper& MakeOperator(ZelBody* iBody, short iLevel = 0) {
    // Must precede the creation below for the operator to get the lowered level.
    if (iLevel > 0) SetKilnNoxLevelForTest(iLevel);
    ZelTopData topData(nullptr, &journal);
    op.reset(ZelCreateBuildExplicitShellSurfaceTopOper(&factory, &topData, iBody));
    EXPECT_TRUE(op);
    return *op;
  }
  // Valid only after MakeOperator; the cast is unchecked.
  ZelBuildExplicitShellSurfaceTopExt& Ext() {
    return *static_cast<ZelBuildExplicitShellSurfaceTopExt*>(op->GetImplicitExtension());
  }

  // Members are destroyed in reverse order, so the operator goes before the journal and the
  // factory it was created with.
  ZelGeoFactory factory;
  ZelNoxJournalList journal{nullptr, nullptr};
  std::unique_ptr<ZelBuildExplicitShellSurfaceTopOper> op;
};

}  // namespace shells

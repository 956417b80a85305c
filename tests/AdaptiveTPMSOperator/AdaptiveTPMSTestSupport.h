#pragma once
// A box body, the adaptive TPMS operator on it, and the views of its result.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelCreateAdaptiveTPMSTopExt.h"
#include "ZelCreateAdaptiveTPMSTopOper.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitResolver.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelMathConstants.h"
#include "ZelMathDebug.h"
#include "ZelNoxOutput.h"
#include "ZelNoxVersionDefinition.h"
#include "ZelObjectTypes.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopData.h"
#include "ZelTestRun.h"
#include "ZelTopTools.h"

namespace adaptivetest {

// A box of 40 x 20 x 20 with a gyroid of cell 8 and wall 1: inside every limit.
inline constexpr double kLength = 40.0;
inline constexpr double kSide = 20.0;
inline constexpr double kCell = 8.0;
inline constexpr double kWall = 1.0;
inline double PeriodicityOf(double iCell) { return 2.0 * ZelPI / iCell; }

using zeltest::RunOutcome;
inline RunOutcome RunCaptured(ZelImplicitTopOperator& ioOp) {
  return zeltest::RunCaptured(ioOp, zeltest::RunCapture::StdoutAndReport);
}

inline ZelGeoImplicitSurface* SurfaceOn(const ZelBody& iBody, const ZelVolume* iVolume) {
  const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody);
  for (int g = 0; data && g < data->GetVolumeGroupsCount(); ++g) {
    const ZelImplicitVolumeGroup* group = data->GetVolumeGroupByIndex(g);
    for (int v = 1; v <= group->GetVolumeCount(); ++v)
      if (group->GetVolume(v) == iVolume) return const_cast<ZelGeoImplicitSurface*>(group->GetImplicitSurface());
  }
  return nullptr;
}

inline std::string ExpressionOn(const ZelBody& iBody, const ZelVolume* iVolume) {
  const ZelGeoImplicitSurface* surface = SurfaceOn(iBody, iVolume);
  return surface ? surface->GetExpression().str() : std::string();
}

// The field of a surface, its scalar grids resolved from the surface's resources.
inline std::shared_ptr<const SF::SFEvaluator> FieldOf(ZelGeoImplicitSurface& iSurface) {
  ZelImplicitResolver resolver(nullptr, &iSurface, nullptr);
  std::shared_ptr<SF::SFDagNode> root =
      SF::SFDagFromExpression::BuildFromExpression(iSurface.GetExpression().str(), &resolver);
  if (!root) return nullptr;
  return SF::SFEvaluator::Compile(root);
}

class AdaptiveTPMSTest : public testing::Test {
 protected:
  void SetUp() override {
    body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, kLength, 0, kSide, 0, kSide));
    ASSERT_TRUE(body);
    volume = dynamic_cast<ZelVolume*>(body->GetDomain(0));
    ASSERT_TRUE(volume);
  }
  void TearDown() override {
    op.reset();
    ZelNoxVersionResetForTest();
    ZelNoxSetDebugAvailableForTest(-1);
    ZelCreateAdaptiveTPMSTopExt::ReloadSwitchesForTest();
  }

  // A gyroid with uniform cell and wall inside every limit.
  ZelCreateAdaptiveTPMSTopOper& MakeOperator() {
    ZelTopData topData;
    op.reset(ZelCreateCreateAdaptiveTPMSTopOper(&factory, &topData, body));
    EXPECT_TRUE(op);
    op->SetVolume(volume);
    op->SetTPMSType(ZelTPMSTypeGyroid);
    op->SetPeriodicityMode(ZelAdaptiveVariableParameterModeUniform);
    op->SetPeriodicity(PeriodicityOf(kCell));
    op->SetThicknessMode(ZelAdaptiveVariableParameterModeUniform);
    op->SetThickness(kWall);
    return *op;
  }
  // A thickness varying linearly along x from iAtStart (x = 0) to iAtEnd (x = kLength).
  void VaryThicknessAlongX(double iAtStart, double iAtEnd) {
    op->SetThicknessMode(ZelAdaptiveVariableParameterModeVariable);
    op->SetThicknessReferencePoint({0, 0, 0});
    op->SetThicknessReferenceDirection({1, 0, 0});
    op->SetThicknessReferenceLeft({0, 1, 0});
    op->SetThicknessReferenceUp({0, 0, 1});
    op->SetThicknessInterpolationMode(SF::InterpolationLinear);
    op->SetThicknessByListOfPointsAndValues(Points({{0, 0, 0}, {kLength, 0, 0}}), Values({iAtStart, iAtEnd}));
  }
  static ZelListValZelMathPoint Points(std::initializer_list<ZelMathPoint> iPoints) {
    ZelListValZelMathPoint list;
    for (const ZelMathPoint& p : iPoints) list.Append(p);
    return list;
  }
  static ZelRawColldouble Values(std::initializer_list<double> iValues) {
    ZelRawColldouble list;
    for (double v : iValues) list.Append(v);
    return list;
  }
  ZelCreateAdaptiveTPMSTopExt& Ext() {
    return *static_cast<ZelCreateAdaptiveTPMSTopExt*>(op->GetImplicitExtension());
  }
  // The face of the box on one side: axis 0..2, low or high.
  ZelFace* Side(int iAxis, bool iHigh) const {
    std::vector<ZelCell*> cells;
    volume->GetCells(cells, 2);
    const double high[3] = {kLength, kSide, kSide};
    for (ZelCell* c : cells) {
      if (!c->IsATypeOf(ZelFaceType)) continue;
      const ZelMathBox box = c->GetBoundingBox();
      const double lo[3] = {box.Low().x, box.Low().y, box.Low().z};
      const double hi[3] = {box.High().x, box.High().y, box.High().z};
      const double at = iHigh ? high[iAxis] : 0.0;
      if (lo[iAxis] == at && hi[iAxis] == at) return static_cast<ZelFace*>(c);
    }
    return nullptr;
  }

  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  ZelVolume* volume = nullptr;
  std::unique_ptr<ZelCreateAdaptiveTPMSTopOper> op;
};

}  // namespace adaptivetest

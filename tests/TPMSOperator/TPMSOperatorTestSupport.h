#pragma once
// A box body of a factory, its faces by side, the operator on it, and the views of
// its result that the TPMS operator tests compare.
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
#include "ZelCreateTPMSTopExt.h"
#include "ZelCreateTPMSTopOper.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelMathConstants.h"
#include "ZelMathDebug.h"
#include "ZelNoxOutput.h"
#include "ZelNoxVersionDefinition.h"
#include "ZelObjectTypes.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"
#include "ZelTestRun.h"

namespace tpmstest {

// Gyroid cell of 5 in a box of 20, wall 0.5: inside every limit.
inline constexpr double kSide = 20.0;
inline constexpr double kCell = 5.0;
inline constexpr double kWall = 0.5;
inline double PeriodicityOf(double iCell) { return 2.0 * ZelPI / iCell; }

// The exact parallel-surface volume fraction of a gyroid sheet of cell L and wall t.
inline double SheetFraction(double L, double t) {
  return (3.0919 * L * L * t - t * t * t / 12 * 16 * ZelPI) / (L * L * L);
}

// A run with its report output captured (standard output is left to the caller).
using zeltest::RunOutcome;
inline RunOutcome RunCaptured(ZelCreateTPMSTopOper& ioOp) { return zeltest::RunCaptured(ioOp, zeltest::RunCapture::Report); }

class TPMSOperatorTest : public testing::Test {
 protected:
  void SetUp() override {
    body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, kSide, 0, kSide, 0, kSide));
    ASSERT_TRUE(body);
    volume = dynamic_cast<ZelVolume*>(body->GetDomain(0));
    ASSERT_TRUE(volume);
  }
  void TearDown() override {
    op.reset();
    SetKilnNoxLevelForTest(0);
    ZelNoxVersionResetForTest();
    ZelNoxSetDebugAvailableForTest(-1);
    ZelCreateTPMSTopExt::ReloadSwitchesForTest();
  }

  // A gyroid infill request inside every limit.
  ZelCreateTPMSTopOper& MakeOperator() {
    ZelTopData topData;
    op.reset(ZelCreateCreateTPMSTopOper(&factory, &topData, body));
    EXPECT_TRUE(op);
    op->SetVolume(volume);
    op->SetTPMSType(ZelTPMSTypeGyroid);
    op->SetPeriodicity(PeriodicityOf(kCell));
    op->SetThickness(kWall);
    return *op;
  }
  ZelCreateTPMSTopExt& Ext() { return *static_cast<ZelCreateTPMSTopExt*>(op->GetImplicitExtension()); }

  // The face of the box on one side: axis 0..2, at 0 or at the side length.
  ZelFace* Side(int iAxis, bool iHigh) const {
    std::vector<ZelCell*> cells;
    volume->GetCells(cells, 2);
    for (ZelCell* c : cells) {
      if (!c->IsATypeOf(ZelFaceType)) continue;
      const ZelMathBox box = c->GetBoundingBox();
      const double lo[3] = {box.Low().x, box.Low().y, box.Low().z};
      const double hi[3] = {box.High().x, box.High().y, box.High().z};
      const double at = iHigh ? kSide : 0.0;
      if (lo[iAxis] == at && hi[iAxis] == at) return static_cast<ZelFace*>(c);
    }
    return nullptr;
  }
  ZelListPtrZelFace Faces(std::initializer_list<ZelFace*> iFaces) const {
    ZelListPtrZelFace list;
    for (ZelFace* f : iFaces) list.Append(f);
    return list;
  }

  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  ZelVolume* volume = nullptr;
  std::unique_ptr<ZelCreateTPMSTopOper> op;
};

// The expression text of the result's group on a volume; empty when there is none.
inline std::string ExpressionOn(const ZelBody& iBody, const ZelVolume* iVolume) {
  const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody);
  for (int g = 0; data && g < data->GetVolumeGroupsCount(); ++g) {
    const ZelImplicitVolumeGroup* group = data->GetVolumeGroupByIndex(g);
    for (int v = 1; v <= group->GetVolumeCount(); ++v)
      if (group->GetVolume(v) == iVolume) return group->GetImplicitSurface()->GetExpression().str();
  }
  return {};
}

inline const ZelGeoImplicitSurface* SurfaceOn(const ZelBody& iBody, const ZelVolume* iVolume) {
  const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody);
  for (int g = 0; data && g < data->GetVolumeGroupsCount(); ++g) {
    const ZelImplicitVolumeGroup* group = data->GetVolumeGroupByIndex(g);
    for (int v = 1; v <= group->GetVolumeCount(); ++v)
      if (group->GetVolume(v) == iVolume) return group->GetImplicitSurface();
  }
  return nullptr;
}

inline int GroupCount(const ZelBody& iBody) {
  const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody);
  return data ? data->GetVolumeGroupsCount() : 0;
}

inline std::shared_ptr<const SF::SFEvaluator> Compile(const std::string& iText) {
  std::shared_ptr<SF::SFDagNode> root = SF::SFDagFromExpression::BuildFromExpression(iText, nullptr);
  if (!root) return nullptr;
  return SF::SFEvaluator::Compile(root);
}

// The share of the cube [o, o + L]^3 where the field is negative, sampled at cell centres.
inline double VolumeFraction(const SF::SFEvaluator& iField, const ZelMathPoint& iOrigin, double L, int n) {
  const double h = L / n;
  std::vector<float> values(static_cast<size_t>(n) * n * n);
  EXPECT_EQ(S_OK, iField.RenderGrid({iOrigin.x + h / 2, iOrigin.y + h / 2, iOrigin.z + h / 2}, h, n, n, n,
                                    values.data()));
  const auto inside = std::count_if(values.begin(), values.end(), [](float v) { return v < 0; });
  return static_cast<double>(inside) / static_cast<double>(values.size());
}

}  // namespace tpmstest

/*
 * Supplies the fixture and helpers with which the explicit-poly-body tests build input bodies,
 * create the operator and measure its result. A test makes a body in the fixture's factory, hands
 * it to MakeOperator, sets parameters on op and runs it through RunCaptured. Bodies and operator
 * share that one factory, and TearDown puts back the process-wide settings that tests change.
 */
#pragma once
// Bodies, operators and run views shared by the explicit-poly-body operator tests.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "../BodyOperators/BodyOperatorsSupport.h"
#include "ZelBody.h"
#include "ZelBuildExplicitPolyBodyTopExt.h"
#include "ZelBuildExplicitPolyBodyTopOper.h"
#include "ZelCells.h"
#include "ZelCreateTPMSTopOper.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelImplicitBody.h"
#include "ZelMathConstants.h"
#include "ZelMathDebug.h"
#include "ZelNoxOutput.h"
#include "ZelNoxVersionDefinition.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"
#include "ZelTestRun.h"
#include "ZelTestCapture.h"

namespace explicitpb {

using zeltest::RunOutcome;
inline RunOutcome RunCaptured(ZelBuildExplicitPolyBodyTopOper& ioOp) { return zeltest::RunCaptured(ioOp); }

// The cast is unchecked: it relies on the implicit extension of this operator being of exactly
// this type.
inline ZelBuildExplicitPolyBodyTopExt& ExtOf(ZelBuildExplicitPolyBodyTopOper& iOp) {
  return *static_cast<ZelBuildExplicitPolyBodyTopExt*>(iOp.GetImplicitExtension());
}

// Volume and closedness of an explicit body: the sum over its volumes.
inline double VolumeOf(const ZelBody& iBody) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  double total = 0.0;
  for (ZelVolume* v : volumes) total += v->ComputeVolume();
  return total;
}
inline bool IsClosedSolid(const ZelBody& iBody) {
  // The start values are placeholders for the query to overwrite. A body counts as a closed solid
  // only if it has dimension 3 and both flags hold, so one made of loose faces alone gives false.
  int dim = -1;
  unsigned char homogeneous = 1, manifold = 1;
  iBody.GetBodyDimension(dim, homogeneous, manifold, nullptr);
  return dim == 3 && homogeneous && manifold;
}

class ExplicitPolyBodyTest : public testing::Test {
 protected:
  void TearDown() override {
    // The operator goes first, while the settings it ran under are still in place. The switches
    // are reloaded last, so that they are read again after debug availability has been reset.
    op.reset();
    SetKilnNoxLevelForTest(0);
    ZelNoxVersionResetForTest();
    ZelNoxSetDebugAvailableForTest(-1);
    ZelBuildExplicitPolyBodyTopExt::ReloadSwitchesForTest();
  }

  // A body of one box volume of side iSide.
  ZelBody* Box(double iSide) {
    ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, iSide, 0, iSide, 0, iSide));
    EXPECT_TRUE(body);
    return body;
  }
  // The same box carrying implicit data without any volume group.
  ZelBody* ImplicitBox(double iSide) {
    ZelBody* body = Box(iSide);
    ZelImplicitBody* data = nullptr;
    EXPECT_EQ(S_OK, ZelImplicitBody::CreateImplicitBody(*body, data));
    return body;
  }
  // Volumes are numbered from 1 here.
  static ZelVolume* FirstVolume(const ZelBody& iBody) { return body_ops::VolumeOf(iBody, 1); }

  // The box with a gyroid sheet infill of cell iCell and wall iWall (TPMS operator).
  ZelBody* GyroidInfill(double iSide, double iCell, double iWall) {
    ZelBody* body = Box(iSide);
    ZelTopData topData;
    std::unique_ptr<ZelCreateTPMSTopOper> tpms(ZelCreateCreateTPMSTopOper(&factory, &topData, body));
    if (!tpms) return nullptr;
    tpms->SetVolume(FirstVolume(*body));
    tpms->SetTPMSType(ZelTPMSTypeGyroid);
    tpms->SetPatternLength(iCell);
    tpms->SetThickness(iWall);
    zeltest::StdoutCapture capture;
    ZelNoxOutputCapture qrt(ZelNoxOutput::GetQrt());
    // The code starts as a failure, so a run that throws leaves -1 and the function returns null,
    // just as for a non-zero code. Callers must check the result before use.
    int code = -1;
    try {
      code = tpms->Run();
    } catch (ZelError* e) {
      e->Flush();
    }
    capture.Text();
    return code == 0 ? tpms->GetResult() : nullptr;
  }

  ZelBuildExplicitPolyBodyTopOper& MakeOperator(ZelBody* iBody, ZelTopData* iTopData = nullptr) {
    ZelTopData local;
    op.reset(ZelCreateBuildExplicitPolyBodyTopOper(&factory, iTopData ? iTopData : &local, iBody));
    EXPECT_TRUE(op);
    return *op;
  }
  ZelBuildExplicitPolyBodyTopExt& Ext() { return ExtOf(*op); }

  // The factory is declared before the operator, so it is destroyed after it.
  ZelGeoFactory factory;
  std::unique_ptr<ZelBuildExplicitPolyBodyTopOper> op;
};

}  // namespace explicitpb

// "mass": volume, centre of inertia and inertia matrix of a box volume's implicit field
// through the mass-properties operator. The field is a TPMS infill of the box made by
// the TPMS operator (--type, --period, --thickness), or a given expression text
// (--expr); with --full the field fills the box and the analytic box values are printed
// beside the computed ones. "--record FILE" also writes the operator's replay record.
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
#include "NoxSharedPtr.h"
#include "ZelCells.h"
#include "ZelCreateTPMSTopOper.h"
#include "ZelDynImplicitMassProperties3DOper.h"
#include "ZelExtGeoOperator.h"
#include "ZelExtNoxReplay.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelHostCommands.h"
#include "ZelHostSupport.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelNoxStream.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

// Builds a box body, lays an implicit field over its single volume, runs the mass-properties
// operator on the result and prints what the operator computed. RunMass prepares the geometry and
// owns the factory, the operators and the order of the steps. The run and its printing sit in
// ZelHostRunMassAndPrint, outside the anonymous namespace, because the replay command calls it too
// with an operator loaded from a record. The operator's results are read only after Run has
// returned 0; any other code ends in status 1.
int ZelHostRunMassAndPrint(const char* iCommand, ZelDynImplicitMassProperties3DOper& ioOperator) {
  const int code = ioOperator.Run();
  if (code != 0) {
    std::cerr << iCommand << ": the operator failed (" << code << ")" << std::endl;
    return 1;
  }
  std::cout << iCommand << ": operator run succeeded (0)" << std::endl;
  const ZelMathPoint c = ioOperator.GetCenterOfGravity();
  const ZelMathMatrix3x3 I = ioOperator.GetInertiaMatrix();
  std::cout << iCommand << ": volume " << ioOperator.GetVolume() << std::endl;
  std::cout << iCommand << ": centre of inertia (" << c.x << ", " << c.y << ", " << c.z << ")" << std::endl;
  for (int r = 0; r < 3; ++r)
    std::cout << iCommand << ": inertia row " << r + 1 << " " << I(r, 0) << " " << I(r, 1) << " " << I(r, 2)
              << std::endl;
  return 0;
}

namespace {

int RunMass(const ZelHostArgs& iArgs) {
  ZelTPMSType type = ZelTPMSTypeGyroid;
  ZelHostParseTPMSType(iArgs.Get("type"), type);
  const std::vector<double> box = iArgs.Numbers("box");
  const double period = iArgs.Number("period"), thickness = iArgs.Number("thickness");
  const bool full = iArgs.Has("full");

  ZelGeoFactory factory;
  // One corner lies at the origin, so the three sizes are also the high coordinates and the
  // expected centre is half of each.
  ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, box[0], 0, box[1], 0, box[2]));
  ZelListPtrZelVolume volumes;
  if (body) body->GetVolumes(volumes);
  // A null body leaves the list empty, so this one test covers both a failed creation and an
  // unexpected number of volumes.
  if (volumes.Size() != 1) {
    std::cerr << "mass: the box body could not be made" << std::endl;
    return 1;
  }
  // The list counts from 1.
  ZelVolume* volume = volumes[1];
  // Filled by ZelHostMakeImplicitBox. Declared after the factory, it is destroyed before it.
  std::unique_ptr<ZelCreateTPMSTopOper> tpms;
  // A field below zero everywhere in the box fills it.
  const std::string text = full ? "- X f" + std::to_string(1000.0 * (box[0] + box[1] + box[2])) + " "
                                : iArgs.Get("expr");
  ZelHostInfill infill;
  infill.type = type;
  infill.period = period;
  infill.thickness = thickness;
  // A text is passed only for --expr or --full; null selects the infill. For a 20,20,20 box the
  // --full constant is 1000 * 60 = 60000, far above any x in the box.
  ZelBody* implicitBody =
      ZelHostMakeImplicitBox("mass", factory, *body, *volume, iArgs.Has("expr") || full ? &text : nullptr, infill, tpms);
  if (!implicitBody) return 1;

  std::unique_ptr<ZelDynImplicitMassProperties3DOper> op(
      ZelCreateDynImplicitMassProperties3DOper(&factory, nullptr, implicitBody));
  if (!op) {
    std::cerr << "mass: the creator refused the body" << std::endl;
    return 1;
  }
  if (ZelHostRunMassAndPrint("mass", *op) != 0) return 1;
  const double boxVolume = box[0] * box[1] * box[2];
  std::cout << "mass: volume fraction " << op->GetVolume() / boxVolume << std::endl;
  // Solid box at unit density, inertia about its centre: 20,20,20 gives volume 8000, centre (10,
  // 10, 10) and 8000 / 12 * (400 + 400) = 533333 for each diagonal term.
  if (full) {
    const double a = box[0], b = box[1], c = box[2];
    std::cout << "mass: box volume " << boxVolume << ", centre (" << 0.5 * a << ", " << 0.5 * b << ", " << 0.5 * c
              << "), inertia diagonal " << boxVolume / 12 * (b * b + c * c) << " " << boxVolume / 12 * (a * a + c * c)
              << " " << boxVolume / 12 * (a * a + b * b) << std::endl;
  }
  // The status of the record step becomes the command's own. The lambda captures op by reference,
  // so it must run before RunMass returns.
  return ZelHostWriteRecord("mass", iArgs, factory, [&](ZelNoxStream& ioStream) -> HRESULT {
    short level = 0, version = 0;
    ZelExtNoxReplay* replay = op->GetExtensible()->IsRecordableExt(level, version);
    const HRESULT written = replay ? replay->WriteOperator(ioStream, *op) : E_FAIL;
    // The status is saved first, because replay must not be used after its reference is given up.
    // An operator without a replay extension reports E_FAIL.
    if (replay) replay->Release();
    return written;
  });
}

// The exclusions leave one source for the field: the infill options, --expr or --full. RunMass
// therefore never has to rank them.
const ZelHostCommand kMass(
    {"mass",
     "volume, centre and inertia of a box volume's field (a TPMS infill, --expr or --full)",
     {ZelHostTypeOption().Excludes("expr").Excludes("full"), ZelHostBoxOption("20,20,20"),
      ZelHostPeriodOption().Excludes("expr").Excludes("full"),
      ZelHostThicknessOption().Excludes("expr").Excludes("full"),
      ZelHostOpt::Text("expr", "TEXT", "an expression text on the box's volume in place of the infill")
          .Check(ZelHostCheckExpression)
          .Excludes("full"),
      ZelHostOpt::Flag("full", "the field fills the box; the analytic box values are printed beside"),
      ZelHostRecordOption()}},
    RunMass);
}  // namespace

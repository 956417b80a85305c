// "scalars": the values of a box volume's implicit field at given points through the
// scalars-at-points operator. The field is a TPMS infill of the box made by the TPMS
// operator (--type, --period, --thickness), or a given expression text (--expr). The
// points are "--points x,y,z[,x,y,z...]" (default: the box centre and a point outside
// it); "--record FILE" also writes the operator's replay record.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
#include "NoxSharedPtr.h"
#include "ZelCells.h"
#include "ZelComputeScalarsAtPointsOper.h"
#include "ZelCreateTPMSTopOper.h"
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

// The operator must already have its volume, points and output buffer, since this only runs it and
// reads them back. The result is an exit code: 0 after printing, 1 on failure, while the
// operator's own code goes to stderr.
int ZelHostRunScalarsAndPrint(const char* iCommand, ZelComputeScalarsAtPointsOper& ioOperator) {
  const int code = ioOperator.Run();
  if (code != 0) {
    std::cerr << iCommand << ": the operator failed (" << code << ")" << std::endl;
    return 1;
  }
  std::cout << iCommand << ": operator run succeeded (0)" << std::endl;
  const double* points = ioOperator.GetPoints();
  const double* scalars = ioOperator.GetScalars();
  const int count = ioOperator.GetPointCount();
  // A count of zero is accepted even with null arrays: the loop prints nothing and the command
  // succeeds.
  if (count > 0 && (!points || !scalars)) return 1;
  // Coordinates are packed in threes, so point 1 reads points[3], points[4], points[5] and pairs
  // them with scalars[1].
  for (int i = 0; i < count; ++i)
    std::cout << iCommand << ": value at (" << points[3 * i] << ", " << points[3 * i + 1] << ", " << points[3 * i + 2]
              << ") = " << scalars[i] << std::endl;
  return 0;
}

namespace {

int RunScalars(const ZelHostArgs& iArgs) {
  ZelTPMSType type = ZelTPMSTypeGyroid;
  ZelHostParseTPMSType(iArgs.Get("type"), type);
  const std::vector<double> box = iArgs.Numbers("box");
  const double period = iArgs.Number("period"), thickness = iArgs.Number("thickness");
  // For the box 20,20,20 the defaults are (10, 10, 10), the centre, and (40, 10, 10), which is one
  // box length beyond the far x face.
  std::vector<double> points{0.5 * box[0], 0.5 * box[1], 0.5 * box[2], 2.0 * box[0], 0.5 * box[1], 0.5 * box[2]};
  if (iArgs.Has("points")) points = iArgs.Numbers("points");

  ZelGeoFactory factory;
  ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, box[0], 0, box[1], 0, box[2]));
  ZelListPtrZelVolume volumes;
  if (body) body->GetVolumes(volumes);
  if (volumes.Size() != 1) {
    std::cerr << "scalars: the box body could not be made" << std::endl;
    return 1;
  }
  // The list counts from 1, so this is the first and only volume.
  ZelVolume* volume = volumes[1];
  // Declared before op, so what the helper stores here is destroyed after the scalar operator.
  std::unique_ptr<ZelCreateTPMSTopOper> tpms;
  const std::string text = iArgs.Get("expr");
  ZelHostInfill infill;
  infill.type = type;
  infill.period = period;
  infill.thickness = thickness;
  ZelBody* implicitBody =
      ZelHostMakeImplicitBox("scalars", factory, *body, *volume, iArgs.Has("expr") ? &text : nullptr, infill, tpms);
  if (!implicitBody) return 1;

  std::unique_ptr<ZelComputeScalarsAtPointsOper> op(ZelCreateComputeScalarsAtPointsOper(&factory, nullptr, implicitBody));
  if (!op) {
    std::cerr << "scalars: the creator refused the body" << std::endl;
    return 1;
  }
  // The option accepts numbers only in groups of three, so the division leaves no remainder: 6
  // numbers give 2 points.
  const int count = static_cast<int>(points.size() / 3);
  std::vector<double> values(points.size() / 3, 0.0);
  op->SetVolume(volume);
  op->SetPoints(count, points.data());
  // The size is in bytes, 16 for two points. The results are written into values, which must
  // therefore not be resized before they are printed.
  if (op->SetOutputBufferForScalars(count * static_cast<int>(sizeof(double)), values.data()) != 0) return 1;
  // Written after the setters, so that the record holds the inputs, and before the run, so that it
  // exists even if the run fails. An operator without a replay extension gives E_FAIL and ends the
  // command.
  if (ZelHostWriteRecord("scalars", iArgs, factory, [&](ZelNoxStream& ioStream) -> HRESULT {
        short level = 0, version = 0;
        ZelExtNoxReplay* replay = op->GetExtensible()->IsRecordableExt(level, version);
        const HRESULT written = replay ? replay->WriteOperator(ioStream, *op) : E_FAIL;
        if (replay) replay->Release();
        return written;
      }) != 0)
    return 1;
  return ZelHostRunScalarsAndPrint("scalars", *op);
}

// The type, period and thickness describe the infill only, so each is refused together with an
// expression.
const ZelHostCommand kScalars(
    {"scalars",
     "values of a box volume's field at points (a TPMS infill, or --expr)",
     {ZelHostTypeOption().Excludes("expr"), ZelHostBoxOption("20,20,20"), ZelHostPeriodOption().Excludes("expr"),
      ZelHostThicknessOption().Excludes("expr"),
      ZelHostOpt::Text("expr", "TEXT", "an expression text on the box's volume in place of the infill")
          .Check(ZelHostCheckExpression),
      ZelHostOpt::Numbers("points", 0, "x,y,z,...", "the points (mm; default: the box centre and a point outside)")
          .Group(3),
      ZelHostRecordOption()}},
    RunScalars);

}  // namespace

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

int ZelHostRunScalarsAndPrint(const char* iCommand, ZelComputeScalarsAtPointsOper& ioOperator) {
  const int code = ioOperator.Run();
  std::cout << iCommand << ": operator run " << (code == 0 ? "succeeded" : "failed") << " (" << code << ")"
            << std::endl;
  if (code != 0) return 1;
  const double* points = ioOperator.GetPoints();
  const double* scalars = ioOperator.GetScalars();
  const int count = ioOperator.GetPointCount();
  if (count > 0 && (!points || !scalars)) return 1;
  for (int i = 0; i < count; ++i)
    std::cout << iCommand << ": value at (" << points[3 * i] << ", " << points[3 * i + 1] << ", " << points[3 * i + 2]
              << ") = " << scalars[i] << std::endl;
  return 0;
}

namespace {

int RunScalars(const ZelHostArgs& iArgs) {
  ZelTPMSType type = ZelTPMSTypeGyroid;
  if (!ZelHostParseTPMSType(iArgs.Get("type", "gyroid"), type)) {
    std::cerr << "scalars: --type is one of gyroid, neovius, lidinoid, iwp, fisherkochs, diamond, schwarzp" << std::endl;
    return 2;
  }
  std::vector<double> box{20, 20, 20};
  double period = 5.0, thickness = 0.5;
  if ((iArgs.Has("box") && !iArgs.GetNumbers("box", 3, box)) ||
      (iArgs.Has("period") && !iArgs.GetNumber("period", period)) ||
      (iArgs.Has("thickness") && !iArgs.GetNumber("thickness", thickness))) {
    std::cerr << "scalars: --box X,Y,Z, --period L and --thickness T take finite numbers" << std::endl;
    return 2;
  }
  if (!(box[0] > 0 && box[1] > 0 && box[2] > 0 && period > 0)) {
    std::cerr << "scalars: the box sides and the period must be positive" << std::endl;
    return 2;
  }
  std::vector<double> points{0.5 * box[0], 0.5 * box[1], 0.5 * box[2], 2.0 * box[0], 0.5 * box[1], 0.5 * box[2]};
  if (iArgs.Has("points")) {
    const std::string text = iArgs.Get("points");
    const size_t commas = static_cast<size_t>(std::count(text.begin(), text.end(), ','));
    if ((commas + 1) % 3 != 0 || !iArgs.GetNumbers("points", commas + 1, points)) {
      std::cerr << "scalars: --points takes finite numbers, three per point" << std::endl;
      return 2;
    }
  }
  if (iArgs.Has("expr") && iArgs.Get("expr").empty()) {
    std::cerr << "scalars: --expr takes an expression text" << std::endl;
    return 2;
  }

  ZelGeoFactory factory;
  ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, box[0], 0, box[1], 0, box[2]));
  ZelListPtrZelVolume volumes;
  if (body) body->GetVolumes(volumes);
  if (volumes.Size() != 1) {
    std::cout << "scalars: the box body could not be made" << std::endl;
    return 1;
  }
  ZelVolume* volume = volumes[1];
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
    std::cout << "scalars: the creator refused the body" << std::endl;
    return 1;
  }
  const int count = static_cast<int>(points.size() / 3);
  std::vector<double> values(points.size() / 3, 0.0);
  op->SetVolume(volume);
  op->SetPoints(count, points.data());
  if (op->SetOutputBufferForScalars(count * static_cast<int>(sizeof(double)), values.data()) != 0) return 1;
  if (iArgs.Has("record")) {
    const std::string path = iArgs.Get("record");
    short level = 0, version = 0;
    ZelExtNoxReplay* replay = op->GetExtensible()->IsRecordableExt(level, version);
    ZelNoxStream stream(&factory);
    const HRESULT written = replay ? replay->WriteOperator(stream, *op) : E_FAIL;
    if (replay) replay->Release();
    if (written < 0 || stream.SaveToFile(path) < 0) {
      std::cout << "scalars: the record could not be written to " << path << std::endl;
      return 1;
    }
    std::cout << "scalars: record written to " << path << std::endl;
  }
  return ZelHostRunScalarsAndPrint("scalars", *op);
}

const ZelHostCommand kScalars("scalars",
                              "[--type T --period L --thickness T | --expr TEXT] [--box X,Y,Z] [--points x,y,z,...] "
                              "[--record FILE]   field of a box volume at points",
                              RunScalars);

}  // namespace

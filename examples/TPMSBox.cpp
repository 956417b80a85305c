// A gyroid infill of a 10 mm box, made an explicit closed body and written as STL.
//   tpms_box [OUT.stl]
#include <iostream>
#include <memory>
#include "NoxSharedPtr.h"
#include "ZelBuildExplicitPolyBodyTopOper.h"
#include "ZelCells.h"
#include "ZelCreateTPMSTopOper.h"
#include "ZelGeoFactory.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshWriters.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "gyroid.stl";
  ZelGeoFactory factory;
  ZelTopData topData;
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 10, 0, 10, 0, 10));  // mm
  ZelListPtrZelVolume volumes;
  box->GetVolumes(volumes);

  // The infill: a gyroid of period 5 mm and wall 0.5 mm on the box's volume.
  std::unique_ptr<ZelCreateTPMSTopOper> tpms(ZelCreateCreateTPMSTopOper(&factory, &topData, box));
  tpms->SetVolume(volumes[1]);
  tpms->SetTPMSType(ZelTPMSTypeGyroid);
  tpms->SetPatternLength(5.0);
  tpms->SetThickness(0.5);
  if (tpms->Run() != 0) return 1;

  // The implicit infill made an explicit closed body, its faces written as one mesh.
  std::unique_ptr<ZelBuildExplicitPolyBodyTopOper> solid(
      ZelCreateBuildExplicitPolyBodyTopOper(&factory, &topData, tpms->GetResult()));
  if (!solid || solid->Run() != 0) return 1;
  std::unique_ptr<ZelIPQxPolyBodyAdapter> adapter(ZelPQxCreatePolyBodyAdapter(solid->GetResult(), nullptr));
  ZelPolyBody* raw = nullptr;
  const bool got = adapter && adapter->GetPolyBody(raw, 0) >= 0;
  const auto mesh = nox::SharedPtr<ZelPolyBody>::Adopt(raw);
  const bool written = got && mesh && ZelPolyMeshWriters::WriteStl(out, *mesh) >= 0;
  adapter.reset();
  std::cout << (written ? "wrote " + out : "could not write " + out) << std::endl;
  return written ? 0 : 1;
}

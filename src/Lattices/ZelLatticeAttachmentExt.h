#pragma once
// Base of the lattice extensions whose run attaches a lattice to a duplicate of the
// input body: the checks of the target volume and the start of the attachment, shared
// by their runs.
#include <memory>
#include <string_view>
#include "ZelImplicitOperTopExt.h"
#include "ZelLatticeResultAssembly.h"

class ZelVolume;

class ZelLatticeAttachmentExt : public ZelImplicitOperTopExt {
 protected:
  ZelLatticeAttachmentExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData) : ZelImplicitOperTopExt(iFactory, iTopData) {}

  // The target is a volume of the input body: 0, or 1 after the run's console line.
  static int CheckVolume(const ZelBody* iInputBody, const ZelVolume* iVolume, std::string_view iFile);
  // Factory, configuration and journal, the result body (a duplicate of iInputBody under
  // iTopData), the implicit data of the other volumes, a new group, the formula of
  // "#BG.1", its surface on iVolume and the dependency "#BPH.1": 0 with oAssembly ready
  // for the bar graph; else the run's code (the formula's own status when its print
  // fails, else 1) after the console line. iFile names the run's source in the lines.
  int StartAttachment(ZelBody* iInputBody, ZelVolume* iVolume, const ZelTopData& iTopData, std::string_view iFile,
                      std::unique_ptr<ZelLatticeResultAssembly>& oAssembly);
};

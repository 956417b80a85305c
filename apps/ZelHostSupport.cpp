#include "ZelHostSupport.h"
#include <iostream>
#include <map>
#include "NoxSharedPtr.h"
#include "ZelCells.h"
#include "ZelCreateTPMSTopOper.h"
#include "ZelExtNoxReplay.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelImplicitTopOperator.h"
#include "ZelNoxStream.h"
#include "ZelTopData.h"

bool ZelHostParseTPMSType(const std::string& iName, ZelTPMSType& oType) {
  static const std::map<std::string, ZelTPMSType> kTypes = {
      {"gyroid", ZelTPMSTypeGyroid},   {"neovius", ZelTPMSTypeNeovius},         {"lidinoid", ZelTPMSTypeLidinoid},
      {"iwp", ZelTPMSTypeIWP},         {"fisherkochs", ZelTPMSTypeFisherKochS}, {"diamond", ZelTPMSTypeDiamond},
      {"schwarzp", ZelTPMSTypeSchwarzP}};
  const auto it = kTypes.find(iName);
  if (it == kTypes.end()) return false;
  oType = it->second;
  return true;
}

bool ZelHostWriteRecord(ZelImplicitTopOperator& iOperator, ZelGeoFactory& iFactory, const std::string& iPath) {
  short level = 0, version = 0;
  ZelExtNoxReplay* replay = iOperator.GetImplicitExtension()->IsRecordableExt(level, version);
  if (!replay) return false;
  ZelNoxStream stream(&iFactory);
  const HRESULT written = replay->WriteOperator(stream, iOperator);
  replay->Release();
  return written >= 0 && stream.SaveToFile(iPath) >= 0;
}

ZelBody* ZelHostMakeImplicitBox(const char* iCommand, ZelGeoFactory& ioFactory, ZelBody& ioBox, ZelVolume& iVolume,
                                const std::string* iText, const ZelHostInfill& iInfill,
                                std::unique_ptr<ZelCreateTPMSTopOper>& ioTPMS) {
  const std::string name = iCommand;
  if (iText) {
    ZelImplicitBody* data = nullptr;
    if (ZelImplicitBody::CreateImplicitBody(ioBox, data) < 0 || !data) {
      std::cout << name << ": no implicit data on the body" << std::endl;
      return nullptr;
    }
    auto surface = nox::MakeShared<ZelGeoImplicitSurface>(ioFactory, &iVolume, ZelUnicodeString(*iText), 0.0);
    auto group = std::make_unique<ZelImplicitVolumeGroup>();
    if (!group->SetImplicitSurface(surface.get()) || data->AddImplicitVolumeGroup(group.get()) < 0) {
      std::cout << name << ": the expression could not be set on the volume" << std::endl;
      return nullptr;
    }
    group.release();  // the implicit data owns it
    return &ioBox;
  }
  ZelTopData topData;
  ioTPMS.reset(ZelCreateCreateTPMSTopOper(&ioFactory, &topData, &ioBox));
  if (!ioTPMS) {
    std::cout << name << ": the TPMS creator refused the body" << std::endl;
    return nullptr;
  }
  ioTPMS->SetVolume(&iVolume);
  ioTPMS->SetTPMSType(iInfill.type);
  ioTPMS->SetPatternLength(iInfill.period);
  ioTPMS->SetThickness(iInfill.thickness);
  const int code = ioTPMS->Run();
  ZelBody* result = code == 0 ? ioTPMS->GetResult() : nullptr;
  if (!result) std::cout << name << ": the TPMS operator failed (" << code << ")" << std::endl;
  return result;
}

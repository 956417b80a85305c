#include "ZelHostSupport.h"
#include <memory>
#include "ZelSoftwareConfiguration.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyBody.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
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
#include "SFDagFromExpression.h"
#include "ZelError.h"
#include "ZelPolyMeshWriters.h"

namespace {
const std::vector<std::pair<std::string, ZelTPMSType>>& TypeTable() {
  static const std::vector<std::pair<std::string, ZelTPMSType>> kTypes = {
      {"gyroid", ZelTPMSTypeGyroid},   {"neovius", ZelTPMSTypeNeovius},         {"lidinoid", ZelTPMSTypeLidinoid},
      {"iwp", ZelTPMSTypeIWP},         {"fisherkochs", ZelTPMSTypeFisherKochS}, {"diamond", ZelTPMSTypeDiamond},
      {"schwarzp", ZelTPMSTypeSchwarzP}};
  return kTypes;
}
}  // namespace

const std::vector<std::string>& ZelHostTPMSTypeNames() {
  static const std::vector<std::string> sNames = [] {
    std::vector<std::string> names;
    for (const auto& entry : TypeTable()) names.push_back(entry.first);
    return names;
  }();
  return sNames;
}

bool ZelHostParseTPMSType(const std::string& iName, ZelTPMSType& oType) {
  for (const auto& [name, type] : TypeTable())
    if (name == iName) {
      oType = type;
      return true;
    }
  return false;
}

std::string ZelHostCheckExpression(const std::string& iText) {
  if (SF::SFDagFromExpression::BuildFromExpression(iText, nullptr)) return "";
  return "the expression text \"" + iText + "\" does not parse (one blank after every token, for example \"- r + q X q Y f1.1 \")";
}

std::string ZelHostDescribeError(const ZelError& iError) { return "the library refused: " + iError.Describe(); }

ZelHostOption ZelHostTypeOption() {
  return ZelHostOpt::Choice("type", ZelHostTPMSTypeNames(), "the periodic surface", "gyroid");
}
ZelHostOption ZelHostBoxOption(const std::string& iDefault) {
  return ZelHostOpt::Numbers("box", 3, "X,Y,Z", "the box sides, from the origin (mm)", iDefault).Above(0);
}
ZelHostOption ZelHostPeriodOption(const std::string& iDefault) {
  return ZelHostOpt::Number("period", "L", "the pattern length (mm)", iDefault).Above(0);
}
ZelHostOption ZelHostThicknessOption(const std::string& iDefault) {
  return ZelHostOpt::Number("thickness", "T", "the total wall thickness (mm)", iDefault).Above(0);
}
ZelHostOption ZelHostRecordOption() {
  return ZelHostOpt::Output("record", {}, "write the operator's replay record (zelhost replay FILE runs it)");
}
ZelHostOption ZelHostMeshOption() {
  return ZelHostOpt::Output("mesh", {".stl", ".obj"}, "write the closed mesh (binary STL or OBJ)");
}

int ZelHostWriteRecord(const char* iCommand, const ZelHostArgs& iArgs, ZelGeoFactory& iFactory,
                       const std::function<HRESULT(ZelNoxStream&)>& iWrite) {
  if (!iArgs.Has("record")) return 0;
  ZelHostOutput& out = iArgs.Output("record");
  ZelNoxStream stream(&iFactory);
  if (iWrite(stream) < 0 || stream.SaveToFile(out.TempPath()) < 0 || !out.Commit()) {
    std::cerr << iCommand << ": the record could not be written to " << out.Path() << std::endl;
    return 1;
  }
  std::cout << iCommand << ": record written to " << out.Path() << std::endl;
  return 0;
}

int ZelHostRecordOperator(const char* iCommand, const ZelHostArgs& iArgs, ZelImplicitTopOperator& iOperator,
                          ZelGeoFactory& iFactory) {
  return ZelHostWriteRecord(iCommand, iArgs, iFactory, [&](ZelNoxStream& ioStream) -> HRESULT {
    short level = 0, version = 0;
    ZelExtNoxReplay* replay = iOperator.GetImplicitExtension()->IsRecordableExt(level, version);
    if (!replay) return E_FAIL;
    const HRESULT written = replay->WriteOperator(ioStream, iOperator);
    replay->Release();
    return written;
  });
}

int ZelHostWriteMesh(const char* iCommand, ZelHostOutput& ioOutput, const ZelIPolyMesh& iMesh) {
  const HRESULT written = ioOutput.Extension() == ".obj" ? ZelPolyMeshWriters::WriteObj(ioOutput.TempPath(), iMesh)
                                                         : ZelPolyMeshWriters::WriteStl(ioOutput.TempPath(), iMesh);
  if (written < 0 || !ioOutput.Commit()) {
    std::cerr << iCommand << ": the mesh could not be written to " << ioOutput.Path() << std::endl;
    return 1;
  }
  return 0;
}

ZelBody* ZelHostMakeImplicitBox(const char* iCommand, ZelGeoFactory& ioFactory, ZelBody& ioBox, ZelVolume& iVolume,
                                const std::string* iText, const ZelHostInfill& iInfill,
                                std::unique_ptr<ZelCreateTPMSTopOper>& ioTPMS) {
  const std::string name = iCommand;
  if (iText) {
    ZelImplicitBody* data = nullptr;
    if (ZelImplicitBody::CreateImplicitBody(ioBox, data) < 0 || !data) {
      std::cerr << name << ": no implicit data on the body" << std::endl;
      return nullptr;
    }
    auto surface = nox::MakeShared<ZelGeoImplicitSurface>(ioFactory, &iVolume, ZelUnicodeString(*iText), 0.0);
    auto group = std::make_unique<ZelImplicitVolumeGroup>();
    if (!group->SetImplicitSurface(surface.get()) || data->AddImplicitVolumeGroup(group.get()) < 0) {
      std::cerr << name << ": the expression could not be set on the volume" << std::endl;
      return nullptr;
    }
    group.release();  // the implicit data owns it
    return &ioBox;
  }
  ZelTopData topData;
  ioTPMS.reset(ZelCreateCreateTPMSTopOper(&ioFactory, &topData, &ioBox));
  if (!ioTPMS) {
    std::cerr << name << ": the TPMS creator refused the body" << std::endl;
    return nullptr;
  }
  ioTPMS->SetVolume(&iVolume);
  ioTPMS->SetTPMSType(iInfill.type);
  ioTPMS->SetPatternLength(iInfill.period);
  ioTPMS->SetThickness(iInfill.thickness);
  const int code = ioTPMS->Run();
  ZelBody* result = code == 0 ? ioTPMS->GetResult() : nullptr;
  if (!result) std::cerr << name << ": the TPMS operator failed (" << code << ")" << std::endl;
  return result;
}

nox::SharedPtr<ZelPolyMeshImpl> ZelHostExplicitMesh(const char* iCommand, ZelBody& iBody) {
  ZelSoftwareConfiguration* config = GetNoxSoftwareConfiguration(GetKilnNoxLevel());
  std::unique_ptr<ZelIPQxPolyBodyAdapter> adapter(ZelPQxCreatePolyBodyAdapter(&iBody, config));
  ZelPolyBody* raw = nullptr;
  const HRESULT hr = adapter ? adapter->GetPolyBody(raw, 0) : E_FAIL;
  const auto polyBody = nox::SharedPtr<ZelPolyBody>::Adopt(raw);
  adapter.reset();
  if (config) config->Release();
  if (hr < 0 || !polyBody) {
    std::cerr << iCommand << ": the result has no polyhedral geometry" << std::endl;
    return nullptr;
  }
  std::vector<ZelMathPoint> points;
  std::vector<ZelIPolyMesh::Triangle> triangles;
  polyBody->GetMergedGeometry(points, triangles);
  auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
  mesh->SetGeometry(std::move(points), std::move(triangles));
  return mesh;
}

const ZelGeoImplicitSurface* ZelHostSurfaceOf(const ZelBody& iBody, const ZelVolume* iVolume) {
  const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody);
  for (int g = 0; data && g < data->GetVolumeGroupsCount(); ++g) {
    const ZelImplicitVolumeGroup* group = data->GetVolumeGroupByIndex(g);
    for (int v = 1; v <= group->GetVolumeCount(); ++v)
      if (group->GetVolume(v) == iVolume) return group->GetImplicitSurface();
  }
  return nullptr;
}

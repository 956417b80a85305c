#include "ZelImplicitResolver.h"

#include <new>

#include "LatticeHelpers.h"
#include "LatticeNBModel.h"
#include "PolyBodyHelpers.h"
#include "SFTetMesh.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelNoxToSFHelpers.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include "ZelPQxTopTools.h"
#include "ZelPolyBody.h"
#include "ZelQxBarGraph.h"
#include "ZelQxScalarGrid.h"
#include "ZelQxTetMesh.h"
#include "ZelSoftwareConfiguration.h"

namespace {

template <class T, class... Args>
T* NewSource(Args&&... iArgs) {
  try {
    return new T(std::forward<Args>(iArgs)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// What tells the five cell kinds apart.
template <class TCell, class TSource>
struct CellKind {
  unsigned type;
  const char* typeCheck;        // the type test, as its line writes it
  const char* polyhedralCheck;  // the topology test, as its line writes it
  HRESULT (*buildBody)(ZelSoftwareConfiguration&, TCell&, ZelBody*&);
  HRESULT (*buildSource)(ZelSoftwareConfiguration&, const ZelTolerance&, double, TCell&, TSource*&);
  bool placeholderForExact;  // an exact object gets a placeholder instead of null
};

}  // namespace

bool ZelImplicitResolver::InflatedBox(const char* iFunction, std::string_view iStem, int iLine,
                                      const ZelBody& iBody, const ZelTolerance*& oTolerance, ZelMathBox& oBox) {
  ZelGeoFactory* geoFactory = iBody.GetFactory();
  if (!geoFactory) {
    ZelDiag::NullPtr(iFunction, iStem, iLine, "geoFactory");
    return false;
  }
  oTolerance = &geoFactory->GetTolerance();
  oBox = iBody.GetBoundingBox();
  try {
    oBox.Inflate(oTolerance->EpsgForLengthTest());
  } catch (const ZelToleranceError& e) {
    ZelDiag::Error(iFunction, iStem, iLine, e.what());
    return false;
  }
  return true;
}

nox::SharedPtr<ZelPolyBody> ZelImplicitResolver::PolyBodyOfObject(const char* iFunction, std::string_view iStem,
                                                                  int iLine, ZelINoxObject& iObject) const {
  // Only a body has a polyhedral body of its own.
  if (!iObject.IsATypeOf(ZelBodyType)) {
    ZelDiag::NotSatisfied(iFunction, iStem, iLine, "noxObject->IsATypeOf(ZelBodyType)");
    return nullptr;
  }
  auto* body = static_cast<ZelBody*>(&iObject);
  if (!ZelPQxTopTools::IsANoxPolyhedralTopology(body)) {
    ZelDiag::NotSatisfied(iFunction, iStem, iLine, "ZelPQxTopTools::IsANoxPolyhedralTopology(body)");
    return nullptr;
  }
  std::unique_ptr<ZelIPQxPolyBodyAdapter> adapter(ZelPQxCreatePolyBodyAdapter(body, _swConfig));
  ZelPolyBody* rawPolyBody = nullptr;
  if (adapter) adapter->GetPolyBody(rawPolyBody, 0);
  auto polyBody = nox::SharedPtr<ZelPolyBody>::Adopt(rawPolyBody);
  if (!polyBody) ZelDiag::NullPtr(iFunction, iStem, iLine, "polyBody");
  return polyBody;
}

ZelImplicitResolver::ZelImplicitResolver(ZelSoftwareConfiguration* iConfig, ZelGeoImplicitSurface* iSurface,
                                         std::shared_ptr<SF::SFDomain> iDomain)
    : _surface(iSurface), _swConfig(iConfig), _domain(std::move(iDomain)) {
  if (!_swConfig) {
    _swConfig = new (std::nothrow) ZelSoftwareConfiguration();
    _ownsSWConfig = _swConfig != nullptr;
  }
}

ZelImplicitResolver::~ZelImplicitResolver() {
  if (_ownsSWConfig && _swConfig) {
    _swConfig->Release();
    _swConfig = nullptr;
  }
}

HRESULT ZelImplicitResolver::LookUpObject(const char* iFunction, const std::string& iId,
                                          ZelINoxObject*& oObject) const {
  oObject = nullptr;
  if (!_surface) {
    ZelDiag::NullPtr(iFunction, ZEL_FILE_STEM, __LINE__, "_surface");
    return E_FAIL;
  }
  return _surface->GetObject(ZelUnicodeString(iId), oObject);
}

SF::ResourceToSF* ZelImplicitResolver::CreateResourceToSF(const std::string& iId, SF::ResolutionMode iMode) {
  const SF::SFDomain* domain = _domain.get();
  auto holds = [&iId](const char* iText) { return iId.find(iText) != std::string::npos; };
  if (holds("#BG.")) return GetBarGraphFromExpressionId(iId, domain);
  if (holds(SF::TetMeshToSF::GetSFResourceTypeTagS())) return GetTetMeshToSFFromExpressionId(iId, domain);
  if (holds(SF::ScalarGridToSF::GetSFResourceTypeTagS())) return GetScalarGridToSFFromExpressionId(iId, domain);
  if (holds(SF::VolumeToSF::GetSFResourceTypeTagS())) return GetVolumeToSFFromExpressionId(iId, domain);
  if (holds(SF::FaceToSF::GetSFResourceTypeTagS())) return GetFaceToSFFromExpressionId(iId, domain);
  if (holds(SF::ShellToSF::GetSFResourceTypeTagS())) return GetShellToSFFromExpressionId(iId, domain);
  if (holds(SF::EdgeToSF::GetSFResourceTypeTagS())) return GetEdgeToSFFromExpressionId(iId, domain);
  if (holds(SF::WireToSF::GetSFResourceTypeTagS())) return GetWireToSFFromExpressionId(iId, domain);
  if (holds("#")) return GetPolyBodyToSFFromExpressionId(iId, domain, iMode);
  return nullptr;
}

SF::ResourceToSF* ZelImplicitResolver::GetNullResource(const std::string&, SF::ResolutionMode) { return nullptr; }

long ZelImplicitResolver::AddOverload(const std::string& iId, std::shared_ptr<SF::ResourceToSF> iResource) {
  if (!iResource) {
    ZEL_DIAG_WARNING("no source to register under " + iId + "; nothing registered");
    return S_FALSE;
  }
  try {
    if (!_overloads.try_emplace(iId, std::move(iResource)).second) {
      ZEL_DIAG_WARNING("a source is registered under " + iId + " already; the first one is kept");
      return S_FALSE;
    }
  } catch (const std::exception&) {
    ZEL_DIAG_FAILED(E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

std::shared_ptr<SF::ResourceToSF> ZelImplicitResolver::FindOverload(const std::string& iId) {
  auto it = _overloads.find(iId);
  return it == _overloads.end() ? nullptr : it->second;
}

std::shared_ptr<SF::ResourceToSF> ZelImplicitResolver::ResolveExpressionId(const std::string& iId,
                                                                           SF::ResolutionMode iMode) {
  if (std::shared_ptr<SF::ResourceToSF> overload = FindOverload(iId)) return overload;
  return std::shared_ptr<SF::ResourceToSF>(CreateResourceToSF(iId, iMode));
}

namespace {

// The implicit resource of class TResource under an id, or null after a line.
template <class TResource>
TResource* LookUpResource(const char* iFunction, ZelGeoImplicitSurface* iSurface, const std::string& iId) {
  if (!iSurface) {
    ZelDiag::NullPtr(iFunction, ZEL_FILE_STEM, __LINE__, "_surface");
    return nullptr;
  }
  ZelImplicitResource* resource = nullptr;
  const HRESULT hr = iSurface->GetImplicitResource(ZelUnicodeString(iId), resource);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(iFunction, ZEL_FILE_STEM, __LINE__, hr);
    return nullptr;
  }
  if (!resource) {
    ZelDiag::NullPtr(iFunction, ZEL_FILE_STEM, __LINE__, "resource");
    return nullptr;
  }
  // The id names the kind; a resource of another class under it is refused.
  auto* typed = dynamic_cast<TResource*>(resource);
  if (!typed) ZelDiag::NotSatisfied(iFunction, ZEL_FILE_STEM, __LINE__, "dynamic_cast<ResourceClass*>(resource)");
  return typed;
}

}  // namespace

SF::ResourceToSF* ZelImplicitResolver::GetBarGraphFromExpressionId(const std::string& iId, const SF::SFDomain*) {
  auto* resource = LookUpResource<ZelQxBarGraph>(__func__, _surface, iId);
  if (!resource) return nullptr;
  std::shared_ptr<LatticeNBModel> latticeNBModel = resource->GetLatticeNBModel();
  ZEL_DIAG_RETURN_IF_NULL(latticeNBModel, nullptr);
  return Wrap(NewSource<SF::BarGraphToSF>(std::move(latticeNBModel)),
              static_cast<void*>(static_cast<ZelImplicitResource*>(resource)));
}

SF::ResourceToSF* ZelImplicitResolver::GetScalarGridToSFFromExpressionId(const std::string& iId, const SF::SFDomain*) {
  auto* resource = LookUpResource<ZelQxScalarGrid>(__func__, _surface, iId);
  if (!resource) return nullptr;
  std::shared_ptr<ZelQxScalarGrid::Grid> scalarGrid = resource->GetGrid();
  ZEL_DIAG_RETURN_IF_NULL(scalarGrid, nullptr);
  return Wrap(NewSource<SF::ScalarGridToSF>(std::move(scalarGrid)),
              static_cast<void*>(static_cast<ZelImplicitResource*>(resource)));
}

SF::ResourceToSF* ZelImplicitResolver::GetTetMeshToSFFromExpressionId(const std::string& iId, const SF::SFDomain*) {
  auto* resource = LookUpResource<ZelQxTetMesh>(__func__, _surface, iId);
  if (!resource) return nullptr;
  std::shared_ptr<SF::SFTetMesh> tetMesh = resource->GetTetMesh();
  ZEL_DIAG_RETURN_IF_NULL(tetMesh, nullptr);
  return Wrap(NewSource<SF::TetMeshToSF>(std::move(tetMesh)),
              static_cast<void*>(static_cast<ZelImplicitResource*>(resource)));
}

namespace {

// The source of a cell id: a placeholder when the surface holds nothing under it, else
// the field of the cell's own body.
template <class TCell, class TSource>
SF::ResourceToSF* CellSource(const char* iFunction, HRESULT iLookUp, ZelINoxObject* iObject,
                             ZelSoftwareConfiguration* iConfig, const SF::SFDomain* iDomain,
                             const CellKind<TCell, TSource>& iKind) {
  if (ZelFailed(iLookUp)) {
    ZelDiag::Failed(iFunction, ZEL_FILE_STEM, __LINE__, iLookUp);
    return nullptr;
  }
  const bool polyhedral = iObject && ZelPQxTopTools::IsANoxPolyhedralTopology(iObject);
  if (!iObject || (!polyhedral && iKind.placeholderForExact))
    return ZelImplicitResolver::Wrap(NewSource<TSource>(), static_cast<void*>(iObject));
  if (!polyhedral) {
    ZelDiag::NotSatisfied(iFunction, ZEL_FILE_STEM, __LINE__, iKind.polyhedralCheck);
    return nullptr;
  }
  // The id's kind must be the object's: a cell of another kind is refused.
  if (!iObject->IsATypeOf(iKind.type)) {
    ZelDiag::NotSatisfied(iFunction, ZEL_FILE_STEM, __LINE__, iKind.typeCheck);
    return nullptr;
  }
  if (!iConfig) {
    ZelDiag::NullPtr(iFunction, ZEL_FILE_STEM, __LINE__, "_swConfig");
    return nullptr;
  }
  TCell& cell = static_cast<TCell&>(*iObject);
  ZelBody* body = nullptr;
  HRESULT hr = iKind.buildBody(*iConfig, cell, body);
  if (ZelFailed(hr) || !body) {
    ZelDiag::Failed(iFunction, ZEL_FILE_STEM, __LINE__, ZelFailed(hr) ? hr : E_FAIL);
    return nullptr;
  }
  const ZelTolerance* tolerance = nullptr;
  ZelMathBox box;
  double halfDiagonal = 0.0, voxelSize = 0.0;
  if (!ZelImplicitResolver::InflatedBox(iFunction, ZEL_FILE_STEM, __LINE__, *body, tolerance, box) ||
      SF::PolyBodyHelpers::DataFromScalarGridHelper(iDomain, box, halfDiagonal, voxelSize) != 0) {
    clear(&body);
    return nullptr;
  }
  TSource* source = nullptr;
  hr = iKind.buildSource(*iConfig, *tolerance, voxelSize, cell, source);
  clear(&body);
  if (ZelFailed(hr) || !source) {
    ZelDiag::Failed(iFunction, ZEL_FILE_STEM, __LINE__, ZelFailed(hr) ? hr : E_FAIL);
    delete source;
    return nullptr;
  }
  return ZelImplicitResolver::Wrap(source, static_cast<void*>(iObject));
}

}  // namespace

#define ZEL_CELL_SOURCE_BUILDER(Member, Cell, Source, Type, Word, PlaceholderForExact)                 \
  SF::ResourceToSF* ZelImplicitResolver::Member(const std::string& iId, const SF::SFDomain* iDomain) { \
    static const CellKind<Zel##Cell, SF::Source> kKind = {                                             \
        Type,                                                                                          \
        "noxObject->IsATypeOf(" #Type ")",                                                             \
        "ZelPQxTopTools::IsANoxPolyhedralTopology((ZelTopology*)" Word ")",                            \
        &ZelNoxToSFHelpers::BuildBodyFrom##Cell,                                                       \
        &ZelNoxToSFHelpers::Build##Cell##ToSF,                                                         \
        PlaceholderForExact};                                                                          \
    ZelINoxObject* noxObject = nullptr;                                                                \
    const HRESULT hr = LookUpObject(__func__, iId, noxObject);                                         \
    return CellSource(__func__, hr, noxObject, _swConfig, iDomain, kKind);                             \
  }

ZEL_CELL_SOURCE_BUILDER(GetEdgeToSFFromExpressionId, Edge, EdgeToSF, ZelEdgeType, "edge", false)
ZEL_CELL_SOURCE_BUILDER(GetFaceToSFFromExpressionId, Face, FaceToSF, ZelFaceType, "face", false)
ZEL_CELL_SOURCE_BUILDER(GetShellToSFFromExpressionId, Shell, ShellToSF, ZelShellType, "shell", false)
ZEL_CELL_SOURCE_BUILDER(GetVolumeToSFFromExpressionId, Volume, VolumeToSF, ZelVolumeType, "volume", false)
ZEL_CELL_SOURCE_BUILDER(GetWireToSFFromExpressionId, Wire, WireToSF, ZelWireType, "wire", true)
#undef ZEL_CELL_SOURCE_BUILDER

SF::ResourceToSF* ZelImplicitResolver::GetPolyBodyToSFFromExpressionId(const std::string& iId,
                                                                       const SF::SFDomain* iDomain,
                                                                       SF::ResolutionMode iMode) {
  ZelINoxObject* noxObject = nullptr;
  if (ZelFailed(LookUpObject(__func__, iId, noxObject))) return nullptr;
  if (!noxObject) return Wrap(NewSource<SF::PolyBodyToSF>(), nullptr);
  nox::SharedPtr<ZelPolyBody> polyBody = PolyBodyOfObject(__func__, ZEL_FILE_STEM, __LINE__, *noxObject);
  if (!polyBody) return nullptr;
  auto* body = static_cast<ZelBody*>(noxObject);
  SF::PolyBodyToSF* rawBodyToSF = nullptr;
  if (iMode == SF::ResolutionModeFull) {
    const ZelTolerance* tolerance = nullptr;
    ZelMathBox box;
    double halfDiagonal = 0.0, voxelSize = 0.0;
    if (!InflatedBox(__func__, ZEL_FILE_STEM, __LINE__, *body, tolerance, box) ||
        SF::PolyBodyHelpers::DataFromScalarGridHelper(iDomain, box, halfDiagonal, voxelSize) != 0)
      return nullptr;
    const HRESULT hr = SF::PolyBodyHelpers::BuildPolyBodyToSF(*tolerance, voxelSize, *polyBody, rawBodyToSF,
                                                              SF::ZelQxSFDiscretizationAccuracyLevel2, iDomain,
                                                              SF::ResolutionModeFull);
    if (ZelFailed(hr)) {
      ZEL_DIAG_FAILED(hr);
      delete rawBodyToSF;
      return nullptr;
    }
  } else {
    rawBodyToSF = NewSource<SF::PolyBodyToSF>();
  }
  std::unique_ptr<SF::PolyBodyToSF> bodyToSF(rawBodyToSF);
  ZEL_DIAG_RETURN_IF_NULL(bodyToSF, nullptr);
  bodyToSF->SetExpressionId(iId);
  bodyToSF->SetPolyBody(polyBody.get());
  polyBody.reset();
  return Wrap(bodyToSF.release(), static_cast<void*>(noxObject));
}

#include "ZelNoxToSFHelpers.h"

#include <exception>
#include <memory>
#include <new>

#include "LatticeHelpers.h"
#include "NoxTkCompatCtx.h"
#include "PolyBodyHelpers.h"
#include "ResourceToSF.h"
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelNoxOutput.h"
#include "ZelPQxCreateConverterToPolyhedralBody.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include "ZelPQxCreateTessParamAccess.h"
#include "ZelPQxTopTools.h"
#include "ZelPolyBody.h"
#include "ZelTopData.h"

namespace {

constexpr double kTessellationValue = 0.1;

struct ConverterRelease {
  void operator()(ZelIPQxConverterToPolyhedralBody* iConverter) const { iConverter->Release(); }
};
using ConverterPtr = std::unique_ptr<ZelIPQxConverterToPolyhedralBody, ConverterRelease>;

struct PolyBodyRelease {
  void operator()(ZelPolyBody* iBody) const { iBody->Release(); }
};

// The polyhedral body of iBody through a new adapter held in ioAdapter: S_OK, or the
// failure after a line naming iFunction.
HRESULT AdaptedPolyBody(const char* iFunction, ZelSoftwareConfiguration& iConfig, ZelBody* iBody,
                        std::unique_ptr<ZelIPQxPolyBodyAdapter>& ioAdapter, ZelPolyBody*& oPolyBody) {
  ioAdapter.reset(ZelPQxCreatePolyBodyAdapter(iBody, &iConfig));
  if (!ioAdapter) {
    ZelDiag::NullPtr(iFunction, ZEL_FILE_STEM, __LINE__, "adapter");
    return E_FAIL;
  }
  if (const HRESULT hr = ioAdapter->GetPolyBody(oPolyBody, 0); ZelFailed(hr)) {
    ZelDiag::Failed(iFunction, ZEL_FILE_STEM, __LINE__, hr);
    return hr;
  }
  if (!oPolyBody) {
    ZelDiag::NullPtr(iFunction, ZEL_FILE_STEM, __LINE__, "oPolyBody");
    return E_FAIL;
  }
  return S_OK;
}

// A new cell of the factory, or null when it cannot be had.
template <class T, class... Args>
nox::SharedPtr<T> NewCell(Args&&... iArgs) {
  try {
    return nox::MakeShared<T>(std::forward<Args>(iArgs)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The new body of a cell with a domain made by iMakeDomain (null: the cell itself).
template <class TCell, class TMake>
HRESULT BodyOfCell(const char* iFunction, TCell& iCell, const char* iDomainName, TMake iMakeDomain, ZelBody*& oBody) {
  oBody = nullptr;
  ZelBody* newBody = ZelPQxTopTools::CreateBodyWithTheSameTypeOf(&iCell, nullptr, 1);
  if (!newBody) {
    ZelDiag::NullPtr(iFunction, ZEL_FILE_STEM, __LINE__, "newBody");
    return E_FAIL;
  }
  nox::SharedPtr<ZelCell> domain = iMakeDomain(*iCell.GetFactory());
  if (!domain) {
    ZelDiag::NullPtr(iFunction, ZEL_FILE_STEM, __LINE__, iDomainName);
    clear(&newBody);
    return E_FAIL;
  }
  newBody->AddDomain(domain.get());
  oBody = newBody;
  return S_OK;
}

// The source of a cell: its own body, that body's polyhedral body, the distance source.
template <class TSource, class TCell, class TBuildBody>
HRESULT SourceOfCell(const char* iFunction, ZelSoftwareConfiguration& iConfig, const ZelTolerance& iTolerance,
                     double iVoxelSize, TCell& iCell, TBuildBody iBuildBody, TSource*& oSource) {
  oSource = nullptr;
  ZelBody* body = nullptr;
  HRESULT hr = iBuildBody(iConfig, iCell, body);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(iFunction, ZEL_FILE_STEM, __LINE__, hr);
    return hr;
  }
  ZelPolyBody* rawPolyBody = nullptr;
  hr = ZelNoxToSFHelpers::PolyBodyFromBodyPH(iConfig, *body, rawPolyBody);
  std::unique_ptr<ZelPolyBody, PolyBodyRelease> polyBody(rawPolyBody);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(iFunction, ZEL_FILE_STEM, __LINE__, hr);
    clear(&body);
    return hr;
  }
  SF::PolyBodyToSF* rawPolyBodyToSF = nullptr;
  hr = SF::PolyBodyHelpers::BuildPolyBodyToSF(iTolerance, iVoxelSize, *polyBody, rawPolyBodyToSF,
                                              SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr, SF::ResolutionModeFull);
  // The cell's source shares the field; the intermediate source is not needed after.
  std::unique_ptr<SF::PolyBodyToSF> polyBodyToSF(rawPolyBodyToSF);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(iFunction, ZEL_FILE_STEM, __LINE__, hr);
    clear(&body);
    return hr;
  }
  if (!polyBodyToSF) {
    ZelDiag::NullPtr(iFunction, ZEL_FILE_STEM, __LINE__, "polyBodyToSF");
    clear(&body);
    return E_FAIL;
  }
  try {
    oSource = new TSource(polyBodyToSF.get());
  } catch (const std::bad_alloc&) {
    ZelDiag::Failed(iFunction, ZEL_FILE_STEM, __LINE__, E_OUTOFMEMORY);
    clear(&body);
    return E_OUTOFMEMORY;
  }
  clear(&body);
  return S_OK;
}

}  // namespace

ZelNoxToSFHelpers::~ZelNoxToSFHelpers() = default;

HRESULT ZelNoxToSFHelpers::BuildBodyFromEdge(ZelSoftwareConfiguration&, ZelEdge& iEdge, ZelBody*& oBody) {
  return BodyOfCell(
      __func__, iEdge, "newWire",
      [&](ZelGeoFactory& f) -> nox::SharedPtr<ZelCell> { return NewCell<ZelWire>(f, std::vector<ZelEdge*>{&iEdge}); },
      oBody);
}

HRESULT ZelNoxToSFHelpers::BuildBodyFromFace(ZelSoftwareConfiguration&, ZelFace& iFace, ZelBody*& oBody) {
  return BodyOfCell(
      __func__, iFace, "newShell",
      [&](ZelGeoFactory& f) -> nox::SharedPtr<ZelCell> { return NewCell<ZelShell>(f, std::vector<ZelFace*>{&iFace}); },
      oBody);
}

HRESULT ZelNoxToSFHelpers::BuildBodyFromShell(ZelSoftwareConfiguration&, ZelShell& iShell, ZelBody*& oBody) {
  return BodyOfCell(
      __func__, iShell, "newShell",
      [&](ZelGeoFactory&) -> nox::SharedPtr<ZelCell> { return nox::SharedPtr<ZelCell>(&iShell); }, oBody);
}

HRESULT ZelNoxToSFHelpers::BuildBodyFromVolume(ZelSoftwareConfiguration&, ZelVolume& iVolume, ZelBody*& oBody) {
  return BodyOfCell(
      __func__, iVolume, "newLump",
      [&](ZelGeoFactory& f) -> nox::SharedPtr<ZelCell> {
        std::vector<ZelShell*> shells;
        for (int s = 0; s < iVolume.GetShellCount(); ++s) shells.push_back(iVolume.GetShell(s));
        return NewCell<ZelVolume>(f, shells);
      },
      oBody);
}

HRESULT ZelNoxToSFHelpers::BuildBodyFromWire(ZelSoftwareConfiguration&, ZelWire& iWire, ZelBody*& oBody) {
  return BodyOfCell(
      __func__, iWire, "newWire",
      [&](ZelGeoFactory&) -> nox::SharedPtr<ZelCell> { return nox::SharedPtr<ZelCell>(&iWire); }, oBody);
}

HRESULT ZelNoxToSFHelpers::BuildEdgeToSF(ZelSoftwareConfiguration& iConfig, const ZelTolerance& iTolerance,
                                         double iVoxelSize, ZelEdge& iEdge, SF::EdgeToSF*& oSource) {
  return SourceOfCell(__func__, iConfig, iTolerance, iVoxelSize, iEdge, &BuildBodyFromEdge, oSource);
}

HRESULT ZelNoxToSFHelpers::BuildFaceToSF(ZelSoftwareConfiguration& iConfig, const ZelTolerance& iTolerance,
                                         double iVoxelSize, ZelFace& iFace, SF::FaceToSF*& oSource) {
  return SourceOfCell(__func__, iConfig, iTolerance, iVoxelSize, iFace, &BuildBodyFromFace, oSource);
}

HRESULT ZelNoxToSFHelpers::BuildShellToSF(ZelSoftwareConfiguration& iConfig, const ZelTolerance& iTolerance,
                                          double iVoxelSize, ZelShell& iShell, SF::ShellToSF*& oSource) {
  return SourceOfCell(__func__, iConfig, iTolerance, iVoxelSize, iShell, &BuildBodyFromShell, oSource);
}

HRESULT ZelNoxToSFHelpers::BuildVolumeToSF(ZelSoftwareConfiguration& iConfig, const ZelTolerance& iTolerance,
                                           double iVoxelSize, ZelVolume& iVolume, SF::VolumeToSF*& oSource) {
  return SourceOfCell(__func__, iConfig, iTolerance, iVoxelSize, iVolume, &BuildBodyFromVolume, oSource);
}

HRESULT ZelNoxToSFHelpers::BuildWireToSF(ZelSoftwareConfiguration& iConfig, const ZelTolerance& iTolerance,
                                         double iVoxelSize, ZelWire& iWire, SF::WireToSF*& oSource) {
  return SourceOfCell(__func__, iConfig, iTolerance, iVoxelSize, iWire, &BuildBodyFromWire, oSource);
}

HRESULT ZelNoxToSFHelpers::PolyBodyFromBodyPH(ZelSoftwareConfiguration& iConfig, ZelBody& iBody,
                                              ZelPolyBody*& oPolyBody) {
  oPolyBody = nullptr;
  HRESULT result = E_FAIL;
  NoxTkCompatCtx scope;
  std::unique_ptr<ZelIPQxPolyBodyAdapter> adapter;
  try {
    result = AdaptedPolyBody(__func__, iConfig, &iBody, adapter, oPolyBody);
  } catch (...) {
    scope.Keep(std::current_exception());
  }
  adapter.reset();
  scope.Rethrow();
  return result;
}

namespace {

// The objects of a tessellation, released in the reverse order of their making.
struct Tessellation {
  std::unique_ptr<ZelIPQxTessParamAccess> access;
  std::unique_ptr<ZelTopData> localTopData;
  ConverterPtr converter;
  double value = kTessellationValue;

  // Steps up to the converter's creation; 0 or E_FAIL after a line naming iFunction.
  HRESULT Prepare(const char* iFunction, ZelSoftwareConfiguration& iConfig, ZelBody& iBody) {
    ZelGeoFactory* factory = iBody.GetFactory();
    access.reset(ZelPQxCreateTessParamAccess(factory, &iConfig));
    if (!access) {
      ZelDiag::NullPtr(iFunction, ZEL_FILE_STEM, __LINE__, "newTessParamAccess");
      return E_FAIL;
    }
    if (const HRESULT hr = access->SetParameter(ZelIPQxTessParamAccess::kSag, value); ZelFailed(hr)) {
      ZelDiag::Failed(iFunction, ZEL_FILE_STEM, __LINE__, hr);
      return hr;
    }
    localTopData.reset(new (std::nothrow) ZelTopData(&iConfig, nullptr));
    if (!localTopData) {
      ZelDiag::NullPtr(iFunction, ZEL_FILE_STEM, __LINE__, "localTopData");
      return E_FAIL;
    }
    converter.reset(ZelPQxCreateConverterToPolyhedralBody(factory, localTopData.get(), &iBody));
    if (!converter) {
      ZelDiag::NullPtr(iFunction, ZEL_FILE_STEM, __LINE__, "tessBodyOper");
      return E_FAIL;
    }
    return S_OK;
  }

  HRESULT Run() {
    converter->SetTessellationValue(value);
    converter->SetCellTracking(true);
    return converter->Run();
  }
};

}  // namespace

HRESULT ZelNoxToSFHelpers::PolyBodyFromExactBody(ZelSoftwareConfiguration& iConfig, ZelBody& iBody,
                                                 ZelPolyBody*& oPolyBody) {
  oPolyBody = nullptr;
  Tessellation tessellation;
  if (const HRESULT hr = tessellation.Prepare(__func__, iConfig, iBody); ZelFailed(hr)) return hr;
  HRESULT result = E_FAIL;
  NoxTkCompatCtx scope;
  std::unique_ptr<ZelIPQxPolyBodyAdapter> adapter;
  ZelBody* tessellated = nullptr;
  try {
    const HRESULT run = tessellation.Run();
    tessellated = ZelSucceeded(run) ? tessellation.converter->GetResult() : nullptr;
    if (ZelFailed(run)) {
      ZEL_DIAG_FAILED(run);
      result = run;
    } else if (!tessellated) {
      ZEL_DIAG_NULL(tessellated);
    } else {
      result = AdaptedPolyBody(__func__, iConfig, tessellated, adapter, oPolyBody);
    }
  } catch (...) {
    scope.Keep(std::current_exception());
  }
  adapter.reset();
  clear(&tessellated);
  scope.Rethrow();
  return result;
}

HRESULT ZelNoxToSFHelpers::BodyPHFromExactBodyWithTracking(ZelSoftwareConfiguration& iConfig, ZelBody& iBody,
                                                           ZelBody*& oBodyPH, ZelRawCollint& oExactCellTags,
                                                           ZelRawCollint& oBodyPHCellTags) {
  oBodyPH = nullptr;
  Tessellation tessellation;
  if (const HRESULT hr = tessellation.Prepare(__func__, iConfig, iBody); ZelFailed(hr)) return hr;
  HRESULT result = E_FAIL;
  NoxTkCompatCtx scope;
  try {
    const HRESULT run = tessellation.Run();
    if (ZelFailed(run)) {
      ZEL_DIAG_FAILED(run);
      result = run;
    } else if (oBodyPH = tessellation.converter->GetResult(); !oBodyPH) {
      ZEL_DIAG_NULL(oBodyPH);
    } else if (std::unique_ptr<ZelIPQxCellTracker> CT(tessellation.converter->GetCellTracker()); !CT) {
      ZEL_DIAG_NULL(CT);
    } else {
      ZelListPtrZelCell cells;
      iBody.GetCells(cells, -1);
      ZelListPtrZelCell images;
      for (ZelCell* cell : cells) {
        if (!cell || cell->GetDimension() > 3) continue;
        oExactCellTags.Append(static_cast<int>(cell->GetPersistentTag()));
        // One list serves every cell: emptied first, so that each cell maps to its own image.
        images.RemoveAll();
        if (const HRESULT hr = CT->GetImageCells(cell, &iBody, oBodyPH, images, 0, 0); ZelFailed(hr))
          ZEL_DIAG_FAILED(hr);
        if (images.Size() > 1)
          ZelNoxOutput::GetOut() << " has multiple image cells ! (mapping first one only)"
                                 << "\n";
        // A cell without image maps to 0, which is no persistent tag, so the lists stay parallel.
        oBodyPHCellTags.Append(images.Size() > 0 ? static_cast<int>(images[1]->GetPersistentTag()) : 0);
      }
      result = S_OK;
    }
  } catch (...) {
    scope.Keep(std::current_exception());
  }
  scope.Rethrow();
  return result;
}

#pragma once
// Stage bodies shared by every converter and scalar evaluator, whatever structure they
// build for the cavity and the face groups (distance grids or bounding-volume trees).
// Owner keys the switches; its members come in as StageMembers (made by the owner's
// friend stage template); the differences come in as callables.
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "LatticeExport.h"
#include "LatticeHelpers.h"
#include "PolyBodyHelpers.h"
#include "SFDagFromExpression.h"
#include "SFModelContext.h"
#include "ScalarGrid.h"
#include "ZelBody.h"
#include "ZelConverterStageSupport.h"
#include "ZelDiagnostics.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitResolver.h"
#include "ZelNoxOutput.h"
#include "ZelNoxToSFHelpers.h"
#include "ZelPQxCreateExtractCellsOpe.h"
#include "ZelPQxCreateVolumePartitionBodyToolKit.h"
#include "ZelPQxTopTools.h"
#include "ZelPolyBody.h"
#include "ZelPolyStreamPolyBody.h"
#include "ZelTopData.h"
#include "ZelTopOpInError.h"

namespace ZelConverterStages {

struct PolyBodyRelease {
  void operator()(ZelPolyBody* iBody) const {
    if (iBody) iBody->Release();
  }
};
using PolyBodyHolder = std::unique_ptr<ZelPolyBody, PolyBodyRelease>;

// The owner's members that the shared stages read and write.
struct StageMembers {
  ZelGeoFactory* factory;
  ZelBody* inputBody;
  ZelVolume* volume;
  ZelGeoImplicitSurface* implicitSurface;
  ZelTopData* topData;
  ZelListPtrZelFace& stitchingFaces;
  ZelListPtrZelFace& openFaces;
  ZelError*& pendingError;
};

// Line texts of the partition's three body dumps.
struct PartitionDumpLines {
  const char* cavity;
  const char* neighbors;
  const char* disconnected;
};

// Partition of the owner's input body around its volume: the volume alone, its
// neighbours (null when none), the other volumes (null when none), each slot cleared
// first. Fills the owner's face lists. When the surface text holds no "#BPH." and
// iFaceGroupsWanted, iMakeFaceStructures(config, local top data) builds the face-group
// structures; iMakeCavityStructure(polyhedral cavity, status so far) builds the cavity's
// and gives the stage's result.
template <class Owner, class MakeFaceStructures, class MakeCavityStructure>
long PartitionVolume(const StageMembers& self, const char* iStem, const PartitionDumpLines& iDumpLines,
                     bool iFaceGroupsWanted, MakeFaceStructures&& iMakeFaceStructures,
                     MakeCavityStructure&& iMakeCavityStructure, ZelBody*& oBodyFromCavityVolume,
                     ZelBody*& oBodyFromNeighbors, ZelBody*& oDisconnectedBody) {
  using Switches = ZelConverterStages::Switches<Owner>;
  static constexpr const char* kFn = "BuildVolumePartitionGeometryStructures";
  const char* const kStem = iStem;
  auto bodyDumpPath = [&](const char* iLine, const char* iName) {
    return DumpPath(Switches::DumpFolder(), std::string(kStem) + "_Ln" + iLine + "_" + iName, ".NNOX");
  };
  ZelSoftwareConfiguration* config = self.topData ? self.topData->GetSoftwareConfiguration() : nullptr;
  if (!config) return E_FAIL;

  std::unique_ptr<ZelTopData> pLocalTopDataWithoutJournal(new (std::nothrow) ZelTopData(config, nullptr));
  if (!pLocalTopDataWithoutJournal) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "pLocalTopDataWithoutJournal");
    return E_OUTOFMEMORY;
  }
  std::unique_ptr<ZelPQxVolumePartitionBodyToolKit> partitionBodyToolkit(
      ZelPQxCreateVolumePartitionBodyToolKit(self.inputBody, config));
  if (!partitionBodyToolkit) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "partitionBodyToolkit");
    return E_OUTOFMEMORY;
  }

  ZelListPtrZelCell cavityCells;
  cavityCells.Append(self.volume);
  clear(&oBodyFromCavityVolume);
  oBodyFromCavityVolume = partitionBodyToolkit->CreateBodyFromCells(cavityCells, false, nullptr);
  if (!oBodyFromCavityVolume) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "oBodyFromCavityVolume");
    return E_FAIL;
  }
  if (!Switches::DumpFolder().empty())
    lattice::helpers::ExportBody(oBodyFromCavityVolume, bodyDumpPath(iDumpLines.cavity, "~oBodyFromCavityVolume"));

  ZelListPtrZelCell neighborVolumes;
  ZelRawCollint neighborOfFace, faceCountOfNeighbor, shellIndexOfFace, faceIndexInShell;
  ZelListPtrZelShell stitchingShells, openShells;
  HRESULT hr = partitionBodyToolkit->GetVolumeNeighborhood(self.volume, self.stitchingFaces, neighborVolumes,
                                                           neighborOfFace, faceCountOfNeighbor, stitchingShells);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(kFn, kStem, __LINE__, hr);
    return hr;
  }
  clear(&oBodyFromNeighbors);
  if (neighborVolumes.Size() > 0)
    oBodyFromNeighbors = partitionBodyToolkit->CreateBodyFromCells(neighborVolumes, false, nullptr);
  if (!oBodyFromNeighbors) {
    ZelDiag::Info(kFn, kStem, __LINE__,
                  "bodyFromNeighbors is null, lattice structure will be generated without any connection to any "
                  "existing geometry.");
  } else if (!Switches::DumpFolder().empty()) {
    lattice::helpers::ExportBody(oBodyFromNeighbors, bodyDumpPath(iDumpLines.neighbors, "~oBodyFromNeighbors"));
  }

  hr = partitionBodyToolkit->GetVolumeOpenFaces(self.volume, self.openFaces, shellIndexOfFace, faceIndexInShell,
                                                openShells);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(kFn, kStem, __LINE__, hr);
    return hr;
  }

  if (Switches::MaxNumberOfAllowedNeighborVolumes() > 0) {
    const unsigned neighborVolumeTag = neighborVolumes.Size() > 0 ? neighborVolumes[1]->GetPersistentTag() : 0u;
    for (int i = 1; i <= neighborVolumes.Size(); ++i)
      if (neighborVolumes[i]->GetPersistentTag() != neighborVolumeTag) {
        ZelDiag::NotSatisfied(kFn, kStem, __LINE__, "neighborVolumes[i]->GetPersistentTag() == neighborVolumeTag");
        return E_FAIL;
      }
  }

  ZelListPtrZelCell connectedCells;
  connectedCells.Append(self.volume);
  for (ZelCell* neighbor : neighborVolumes) connectedCells.Append(neighbor);
  clear(&oDisconnectedBody);
  oDisconnectedBody = partitionBodyToolkit->CreateBodyFromCells(connectedCells, true, nullptr);
  if (oDisconnectedBody && !Switches::DumpFolder().empty())
    lattice::helpers::ExportBody(oDisconnectedBody, bodyDumpPath(iDumpLines.disconnected, "~oDisconnectedBody"));

  const std::string expression = self.implicitSurface ? self.implicitSurface->GetExpression().str() : std::string();
  if (expression.find("#BPH.") == std::string::npos && iFaceGroupsWanted) {
    hr = iMakeFaceStructures(config, pLocalTopDataWithoutJournal.get());
    if (ZelFailed(hr)) {
      ZelDiag::Failed(kFn, kStem, __LINE__, hr);
      return hr;
    }
  }

  ZelPolyBody* rawPolyBody = nullptr;
  hr = ZelNoxToSFHelpers::PolyBodyFromBodyPH(*config, *oBodyFromCavityVolume, rawPolyBody);
  PolyBodyHolder polyBodyFromVolume(rawPolyBody);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(kFn, kStem, __LINE__, hr);
    return hr;
  }
  if (!polyBodyFromVolume) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "polyBodyFromVolume");
    return E_FAIL;
  }
  if (!Switches::DumpFolder().empty()) {
    const std::string path = DumpPath(Switches::DumpFolder(), "polyBodyFromVolume", ".poly");
    ZelDiag::Write(ZelDiag::Location(kFn, kStem, __LINE__, ZelDiagLocation::Ln) + "  dumping PolyBody " +
                   "polyBodyFromVolume" + " to " + path);
    const HRESULT dumpHr = ZelPolyStreamPolyBody(path, polyBodyFromVolume.get(), 1, 0x2FFFFFFF, nullptr);
    if (ZelFailed(dumpHr)) ZelDiag::Failed(kFn, kStem, __LINE__, dumpHr);
  }
  return iMakeCavityStructure(polyBodyFromVolume.get(), hr);
}

// The face-list stage up to the polyhedral body: extracts iFaces of the owner's input
// body as a body, converts it (a non-polyhedral body stores
// "QxSFInBuildExplicitBody_ERR_9306" in _pendingError and fails), dumps it as
// iName.poly, then hands it to iConvert(polyBody, status), which builds the structure and
// may change the status. 1 for an empty list, otherwise the status.
template <class Owner, class Convert>
long FaceListToStructure(const StageMembers& self, const char* iStem, const char* iFunction,
                         ZelSoftwareConfiguration* iConfig, ZelTopData* iTopData, const ZelListPtrZelFace& iFaces,
                         const char* iName, Convert&& iConvert) {
  using Switches = ZelConverterStages::Switches<Owner>;
  const char* const kFn = iFunction;
  const char* const kStem = iStem;
  if (iFaces.Size() == 0) return 1;
  if (!iConfig) return E_FAIL;

  ZelListPtrZelCell cells;
  for (ZelFace* face : iFaces) cells.Append(face);
  const ZelTopData topData = iTopData ? *iTopData : ZelTopData(iConfig, nullptr);
  ZelIPQxExtractCellsOpe* extractFacesOper = ZelPQxCreateExtractCellsOpe(self.factory, topData, self.inputBody, cells);
  if (!extractFacesOper) {
    // Going on without the face group would make another body and report success.
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "extractFacesOper");
    return E_OUTOFMEMORY;
  }
  HRESULT status = S_OK;
  ZelBody* bodyFaces = nullptr;
  if (extractFacesOper->Run() != 0) {
    ZelDiag::Error(kFn, kStem, __LINE__, "extractFacesOper->Run() failed.");
    status = E_FAIL;
  } else {
    bodyFaces = extractFacesOper->GetResult();
  }
  if (!bodyFaces) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "bodyFaces");
    status = E_FAIL;
  }
  extractFacesOper->Release();
  if (ZelFailed(status)) return status;

  ZelPolyBody* rawFacesPolyBody = nullptr;
  if (ZelPQxTopTools::IsANoxPolyhedralTopology(bodyFaces)) {
    ZelNoxOutput::GetQrt() << "Input Body has Polyhedric underlying geometry" << std::endl;
    status = ZelNoxToSFHelpers::PolyBodyFromBodyPH(*iConfig, *bodyFaces, rawFacesPolyBody);
    if (!rawFacesPolyBody && ZelSucceeded(status)) status = E_FAIL;
  } else {
    if (self.pendingError) self.pendingError->Flush();
    self.pendingError = new ZelTopOpInError("QxSFInBuildExplicitBody_ERR_9306", kCatalogue);
    status = E_FAIL;
  }
  PolyBodyHolder facesPolyBody(rawFacesPolyBody);

  if (facesPolyBody && !Switches::DumpFolder().empty()) {
    const std::string path = DumpPath(Switches::DumpFolder(), iName ? iName : "", ".poly");
    ZelDiag::Write(ZelDiag::Location(kFn, kStem, __LINE__, ZelDiagLocation::Ln) + "  dumping PolyBody " +
                   (iName ? iName : "") + " to " + path);
    std::cout.flush();
    ZelPolyStreamPolyBody(path, facesPolyBody.get(), 1, 0x2FFFFFFF, nullptr);
  }

  iConvert(facesPolyBody.get(), status);
  facesPolyBody.reset();
  clear(&bodyFaces);
  return status;
}

// The owner's members that the box-and-grid stage reads and writes.
struct BoxMembers {
  ZelVolume* volume;
  double& halfCharacteristicLength;
  const double& discretizationStep;
  const SF::ZelQxSFDiscretizationAccuracyLevel& requestedAccuracyLevel;
  const SF::ZelQxSFDiscretizationAccuracyLevel& effectiveAccuracyLevel;
  const ZelImplicitBuildOperatorsSettings& settings;
  std::shared_ptr<SF::ScalarGrid>& scalarGrid;
};

// Box and grid: oBox = the volume's box, inflated by the voxel step (10 steps in
// clean-cut mode, none in progressive mode); oCharacteristicLength = L of the volume's
// box. iComputeVoxelSize(box, surface graph) sets the step; iWarn(id) records the
// lowered-accuracy warning; the owner's grid, a Grid made when missing, is framed on the
// box and sized by iResize(grid). 0 or a negative code.
template <class Owner, class Grid, class ComputeVoxelSize, class Warn, class Resize>
long InitBoxAndGrid(const BoxMembers& self, const char* iStem, ComputeVoxelSize&& iComputeVoxelSize, Warn&& iWarn,
                    Resize&& iResize, ZelMathBox& oBox, double& oCharacteristicLength,
                    std::shared_ptr<SF::SFDagNode>& oSurfaceDag) {
  using Switches = ZelConverterStages::Switches<Owner>;
  static constexpr const char* kFn = "InitBoxAndGrid";
  const char* const kStem = iStem;
  if (!self.volume) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "_volume");
    return E_INVALIDARG;
  }
  oBox = self.volume->GetBoundingBox();
  SF::PolyBodyHelpers::GetCharacteristicLength(oBox, oCharacteristicLength);
  self.halfCharacteristicLength = 0.5 * oCharacteristicLength;

  HRESULT hr = static_cast<HRESULT>(iComputeVoxelSize(oBox, oSurfaceDag));
  if (ZelFailed(hr)) {
    ZelDiag::Failed(kFn, kStem, __LINE__, hr);
    return hr;
  }
  if (self.effectiveAccuracyLevel != self.requestedAccuracyLevel) iWarn("QxSFInBuildExplicitBody_ERR_9311");

  if (!Switches::ProgressiveMode()) {
    const bool cleanCut = self.settings.GetCleanCutMode() == ZelImplicitBuildOperatorsSettings::CleanCutOn;
    oBox.Inflate(cleanCut ? 10.0 * self.discretizationStep : self.discretizationStep);
  }

  if (!self.scalarGrid) {
    try {
      self.scalarGrid = std::make_shared<Grid>();
    } catch (const std::bad_alloc&) {
      self.scalarGrid.reset();
    }
  }
  if (!self.scalarGrid) return E_FAIL;

  hr = SF::PolyBodyHelpers::GridFromBox(oBox, self.discretizationStep, self.halfCharacteristicLength, *self.scalarGrid);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(kFn, kStem, __LINE__, hr);
    return hr;
  }
  hr = iResize(*self.scalarGrid);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(kFn, kStem, __LINE__, hr);
    return hr;
  }
  if (Switches::EnforceConsistantVoxelSize() >= 2) oBox = SF::PolyBodyHelpers::BoxFromGrid(*self.scalarGrid);
  return hr;
}

// The owner's members that the graph stage's first steps read and write.
struct GraphMembers {
  double discretizationStep;
  double halfCharacteristicLength;
  double isoValue;
  SF::ScalarGrid& referenceGrid;
  std::shared_ptr<ZelImplicitResolver>& resourceResolver;
  SF::SFModelContext& modelContext;
  ZelGeoImplicitSurface* implicitSurface;
  ZelError*& pendingError;
  const SF::SFSWContext& context;
};

// First steps of the graph stage: the graph's context (iBox and the voxel step, or in
// progressive mode the reference frame of the surface graph iSurfaceDag over the render
// grid, released after that), the resolver (a Resolver on that frame, made once
// and kept; iPrepare(resolver) runs before the parse), the model context, and the graph
// of iFullExpression in oDag. S_OK, or E_OUTOFMEMORY with its null line; an unparsable
// text raises "QxSFInBuildExplicitBody_ERR_9306".
template <class Owner, class Resolver, class Prepare>
HRESULT ParseFullExpression(const GraphMembers& self, const char* iStem, ZelSoftwareConfiguration* iConfig,
                            const ZelTolerance& iTolerance, std::shared_ptr<SF::SFDagNode> iSurfaceDag,
                            const SF::ScalarGrid& iRenderGrid, const ZelMathBox& iBox,
                            const std::string& iFullExpression, Prepare&& iPrepare, Resolver*& oResolver,
                            std::shared_ptr<SF::SFDagNode>& oDag) {
  using Switches = ZelConverterStages::Switches<Owner>;
  static constexpr const char* kFn = "BuildDAGWithReferences";
  const char* const kStem = iStem;
  // Outside the progressive mode the graph's context is the render box and step.
  ZelMathBox referenceBox = iBox;
  double referenceStep = self.discretizationStep;
  if (Switches::ProgressiveMode())
    ReferenceFrame(iConfig, iTolerance, self.isoValue, iRenderGrid, self.context, iSurfaceDag, Switches::FixTreeDepth(),
                   self.halfCharacteristicLength, self.referenceGrid, referenceBox, referenceStep);
  iSurfaceDag.reset();
  std::shared_ptr<SF::SFDomain> gridHandle;
  try {
    gridHandle = std::make_shared<SF::SFDomain>(
        std::make_shared<SF::ScalarGrid>(Switches::ProgressiveMode() ? self.referenceGrid : iRenderGrid));
  } catch (const std::bad_alloc&) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "gridHandle");
    return E_OUTOFMEMORY;
  }

  if (!self.resourceResolver) {
    try {
      self.resourceResolver = std::make_shared<Resolver>(iConfig, self.implicitSurface, gridHandle);
    } catch (const std::bad_alloc&) {
      self.resourceResolver.reset();
    }
  }
  oResolver = dynamic_cast<Resolver*>(self.resourceResolver.get());
  if (!oResolver) {
    // Nothing can be parsed nor resolved without it.
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "_resourceResolver.get()");
    return E_OUTOFMEMORY;
  }
  iPrepare(*oResolver);

  SF::SFModelContext modelContext(referenceBox, referenceStep, self.context);
  modelContext.SetResolver(self.resourceResolver);
  self.modelContext = modelContext;

  oDag = SF::SFDagFromExpression::BuildFromExpression(iFullExpression, oResolver, SF::ResolutionModeFull);
  if (!oDag) RaiseError(self.pendingError, "QxSFInBuildExplicitBody_ERR_9306", kStem, __LINE__);
  return S_OK;
}

}  // namespace ZelConverterStages

#include "ZelComputeScalarsAtPointsFromImplicitExpressionVRep.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <iostream>
#include <new>
#include <utility>
#include <vector>

#include "DebugChrono.h"
#include "LatticeExport.h"
#include "LatticeHelpers.h"
#include "PolyBodyHelpers.h"
#include "QxScalarFieldsContext.h"
#include "ResourceToSF.h"
#include "SFDagEvaluator.h"
#include "SFDagFromExpression.h"
#include "SFDagQuery.h"
#include "SFDagToGraphViz.h"
#include "SFDagUpdate.h"
#include "ScalarGridFloatVec.h"
#include "Zel3DPointSetKDTree.h"
#include "ZelBVHTree.h"
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelGetEnv.h"
#include "ZelImplicitResolver.h"
#include "ZelMathDebug.h"
#include "ZelNoxOutput.h"
#include "ZelNoxProgressBar.h"
#include "ZelNoxToSFHelpers.h"
#include "ZelPQxCreateExtractCellsOpe.h"
#include "ZelPQxCreateVolumePartitionBodyToolKit.h"
#include "ZelPQxTopTools.h"
#include "ZelPolyBody.h"
#include "ZelPolyStreamPolyBody.h"
#include "ZelTopData.h"
#include "ZelTopOpInError.h"
#include "ZelTopOpIntError.h"

namespace {

constexpr const char* kStem = "ZelComputeScalarsAtPointsFromImplicitExpressionVRep";
constexpr const char* kCatalogue = "QxScalarFieldsOperators";

const std::string kCavityKey = "#BPH.Cavity";
const std::string kStitchingFacesKey = "#BPH.StitchingFaces";
const std::string kOpenFacesKey = "#BPH.OpenFaces";

// Switches, read once; those that change geometry or checks only when debugging is
// available, range-checked.
int ReadDebugInt(const char* iName, int iMax) {
  if (!ZelNoxDebugAvailable()) return 0;
  return ZelGetEnvIntInRange(iName, 0, iMax, 0);
}
const std::string& DumpFolder() {
  static const std::string folder = ZelMathDebug::GetEnvText("BuildExplicitBodyFromImplicitExpressionDumpPath");
  return folder;
}
int EnforceConsistantVoxelSize() {
  static const int value = ReadDebugInt("EnforceConsistantVoxelSize", 1000);
  return value;
}
int FixTreeDepth() {
  static const int value = ReadDebugInt("FIX_TREE_DEPTH_TO_", 30);
  return value;
}
int MaxNumberOfAllowedNeighborVolumes() {
  static const int value = ReadDebugInt("MaxNumberOfAllowedNeighborVolumes", INT_MAX);
  return value;
}
bool ProgressiveMode() {
  static const bool value = ZelMathDebug::GetEnvInt("Progressive_SF_CPT") != 0;
  return value;
}

std::string DumpPath(const std::string& iName, const char* iExtension) {
  std::string folder = DumpFolder();
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + iName + iExtension;
}

struct PolyBodyRelease {
  void operator()(ZelPolyBody* iBody) const {
    if (iBody) iBody->Release();
  }
};
using PolyBodyHolder = std::unique_ptr<ZelPolyBody, PolyBodyRelease>;

// Face-group references of a graph: unresolved references (kinds 6 and 30), and the
// placeholders the resolver gives for "#BPH." ids under which the surface holds nothing.
bool IsFaceGroupReference(const std::shared_ptr<SF::SFDagNode>& iNode) {
  if (SFIsReference()(iNode)) return true;
  if (!iNode || iNode->GetTypeTag() != SF::RESOLVEDREF) return false;
  const auto* resource = dynamic_cast<const SF::ResourceToSF*>(iNode.get());
  return resource && !resource->IsEvaluable() && !resource->HoldsValues() &&
         resource->GetExpressionId().rfind("#BPH.", 0) == 0;
}

[[noreturn]] void RaiseError(ZelError*& ioPending, const char* iId, int iLine) {
  if (ioPending) ioPending->Flush();
  ioPending = new ZelTopOpIntError(iId, kCatalogue);
  ioPending->Throw(kStem, iLine);
}

// The graph as GraphViz text in the dump folder (nothing without folder or graph).
HRESULT DumpGraph(const char* iFunction, int iLine, const std::shared_ptr<SF::SFDagNode>& iDag, const char* iName) {
  if (DumpFolder().empty() || !iDag) return S_OK;
  std::string text;
  const HRESULT hr = SF::SFDagToGraphViz(SF::SFSWContext()).Export(iDag, text, false);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(iFunction, kStem, iLine, hr);
    return hr;
  }
  const std::string path = DumpPath(iName, ".gv");
  ZelDiag::Write(ZelDiag::Location(iFunction, kStem, iLine, ZelDiagLocation::Ln) + "  dumping implicit DAG " +
                 iName + " as GraphViz graph to " + path);
  std::ofstream out(path);
  if (!out) {
    std::cerr << "Cannot open " << path << std::endl;
    return S_OK;
  }
  out << text;
  return S_OK;
}

// "x, y, z, value" per grid point, x fastest.
void DumpDenseGrid(const char* iFunction, int iLine, const SF::ScalarGridFloatVec& iGrid, const char* iName) {
  const std::string path = DumpPath(iName, ".xyz");
  ZelDiag::Write(ZelDiag::Location(iFunction, kStem, iLine, ZelDiagLocation::Ln) + "  dumping ScalarField " + iName +
                 " as XYZ file to " + path);
  std::cout.flush();
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  if (!out) {
    std::cerr << "Cannot open " << path << std::endl;
    return;
  }
  const bool hasValues = iGrid.HasValues();
  for (int k = 0; k < iGrid.GetNz(); ++k)
    for (int j = 0; j < iGrid.GetNy(); ++j)
      for (int i = 0; i < iGrid.GetNx(); ++i) {
        const ZelMathPoint p = iGrid.GetPoint(i, j, k);
        const double value =
            hasValues ? static_cast<double>(iGrid.Values()[iGrid.Index(i, j, k)]) : SF::ScalarGrid::kFarValue;
        out << p.x << ", " << p.y << ", " << p.z << ", " << value << std::endl;
      }
}

}  // namespace

ZelComputeScalarsAtPointsFromImplicitExpressionVRep::ZelComputeScalarsAtPointsFromImplicitExpressionVRep(
    ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume, ZelGeoImplicitSurface* iImplicitSurface,
    ZelTopData* iTopData, const SF::SFSWContext& iContext)
    : ZelComputeScalarsAtPointsFromImplicitExpression(iFactory, iBody, iVolume, iImplicitSurface, iTopData, iContext) {}

ZelComputeScalarsAtPointsFromImplicitExpressionVRep::~ZelComputeScalarsAtPointsFromImplicitExpressionVRep() {
  ReleaseGeometryStructures();
}

bool ZelComputeScalarsAtPointsFromImplicitExpressionVRep::HasFaceListStructures() {
  return _pStitchingFacesBVHTree != nullptr || _pOpenFacesBVHTree != nullptr;
}

void ZelComputeScalarsAtPointsFromImplicitExpressionVRep::ReleaseGeometryStructures() {
  // The sources hold sampled values of their own: the trees can go.
  _pCavityBVHTree.reset();
  _pStitchingFacesBVHTree.reset();
  _pOpenFacesBVHTree.reset();
}

long ZelComputeScalarsAtPointsFromImplicitExpressionVRep::MeshFromScalarGrid(ZelSoftwareConfiguration* iConfig,
                                                                        const ZelTolerance& iTolerance,
                                                                        double iIsoValue, SF::ScalarGrid& ioGrid,
                                                                        ZelIPolyMesh& oMesh,
                                                                        double iDecimationTolerance) {
  return SF::PolyBodyHelpers::MeshFromScalarGrid(iConfig, iTolerance, iIsoValue, ioGrid, oMesh,
                                                 iDecimationTolerance);
}

// ---------------------------------------------------------------------------------------
// Box and grid

long ZelComputeScalarsAtPointsFromImplicitExpressionVRep::InitBoxAndGrid(ZelMathBox& oBox, double& oCharacteristicLength,
                                                                    std::shared_ptr<SF::SFDagNode>& oSurfaceDag) {
  static constexpr const char* kFn = "InitBoxAndGrid";
  if (!_volume) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "_volume");
    return E_INVALIDARG;
  }
  oBox = _volume->GetBoundingBox();
  SF::PolyBodyHelpers::GetCharacteristicLength(oBox, oCharacteristicLength);
  _halfCharacteristicLength = 0.5 * oCharacteristicLength;

  HRESULT hr = static_cast<HRESULT>(ComputeAppropriateVoxelSize(oBox, oSurfaceDag));
  if (ZelFailed(hr)) {
    ZelDiag::Failed(kFn, kStem, __LINE__, hr);
    return hr;
  }
  if (_effectiveAccuracyLevel != _requestedAccuracyLevel) AppendWarning("QxSFInBuildExplicitBody_ERR_9311");

  if (!ProgressiveMode()) {
    const bool cleanCut = _settings.GetCleanCutMode() == ZelImplicitBuildOperatorsSettings::CleanCutOn;
    oBox.Inflate(cleanCut ? 10.0 * _discretizationStep : _discretizationStep);
  }

  if (!_scalarGrid) {
    try {
      _scalarGrid = std::make_shared<SF::ScalarGridFloatVec>();
    } catch (const std::bad_alloc&) {
      _scalarGrid.reset();
    }
  }
  if (!_scalarGrid) return E_FAIL;

  hr = SF::PolyBodyHelpers::GridFromBox(oBox, _discretizationStep, _halfCharacteristicLength, *_scalarGrid);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(kFn, kStem, __LINE__, hr);
    return hr;
  }
  hr = SF::PolyBodyHelpers::ResizeGridScalarField(*_scalarGrid);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(kFn, kStem, __LINE__, hr);
    return hr;
  }
  if (EnforceConsistantVoxelSize() >= 2) oBox = SF::PolyBodyHelpers::BoxFromGrid(*_scalarGrid);
  return hr;
}

// ---------------------------------------------------------------------------------------
// Volume partition

long ZelComputeScalarsAtPointsFromImplicitExpressionVRep::BuildVolumePartitionGeometryStructures(
    ZelBody*& oBodyFromCavityVolume, ZelBody*& oBodyFromNeighbors, ZelBody*& oDisconnectedBody) {
  static constexpr const char* kFn = "BuildVolumePartitionGeometryStructures";
  ZelSoftwareConfiguration* config = _topData ? _topData->GetSoftwareConfiguration() : nullptr;
  if (!config) return E_FAIL;

  std::unique_ptr<ZelTopData> pLocalTopDataWithoutJournal(new (std::nothrow) ZelTopData(config, nullptr));
  if (!pLocalTopDataWithoutJournal) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "pLocalTopDataWithoutJournal");
    return E_OUTOFMEMORY;
  }
  std::unique_ptr<ZelPQxVolumePartitionBodyToolKit> partitionBodyToolkit(
      ZelPQxCreateVolumePartitionBodyToolKit(_inputBody, config));
  if (!partitionBodyToolkit) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "partitionBodyToolkit");
    return E_OUTOFMEMORY;
  }

  ZelListPtrZelCell cavityCells;
  cavityCells.Append(_volume);
  clear(&oBodyFromCavityVolume);
  oBodyFromCavityVolume = partitionBodyToolkit->CreateBodyFromCells(cavityCells, false, nullptr);
  if (!oBodyFromCavityVolume) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "oBodyFromCavityVolume");
    return E_FAIL;
  }
  if (!DumpFolder().empty())
    lattice::helpers::ExportBody(oBodyFromCavityVolume, DumpPath(std::string(kStem) + "_Ln" + std::to_string(__LINE__) +
                                                                     "_~oBodyFromCavityVolume",
                                                                 ".NNOX"));

  ZelListPtrZelCell neighborVolumes;
  ZelRawCollint neighborOfFace, faceCountOfNeighbor, shellIndexOfFace, faceIndexInShell;
  ZelListPtrZelShell stitchingShells, openShells;
  HRESULT hr = partitionBodyToolkit->GetVolumeNeighborhood(_volume, _stitchingFaces, neighborVolumes, neighborOfFace,
                                                           faceCountOfNeighbor, stitchingShells);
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
  } else if (!DumpFolder().empty()) {
    lattice::helpers::ExportBody(
        oBodyFromNeighbors,
        DumpPath(std::string(kStem) + "_Ln" + std::to_string(__LINE__) + "_~oBodyFromNeighbors", ".NNOX"));
  }

  hr = partitionBodyToolkit->GetVolumeOpenFaces(_volume, _openFaces, shellIndexOfFace, faceIndexInShell, openShells);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(kFn, kStem, __LINE__, hr);
    return hr;
  }

  if (MaxNumberOfAllowedNeighborVolumes() > 0) {
    const unsigned neighborVolumeTag = neighborVolumes.Size() > 0 ? neighborVolumes[1]->GetPersistentTag() : 0u;
    for (int i = 1; i <= neighborVolumes.Size(); ++i)
      if (neighborVolumes[i]->GetPersistentTag() != neighborVolumeTag) {
        ZelDiag::NotSatisfied(kFn, kStem, __LINE__, "neighborVolumes[i]->GetPersistentTag() == neighborVolumeTag");
        return E_FAIL;
      }
  }

  ZelListPtrZelCell connectedCells;
  connectedCells.Append(_volume);
  for (ZelCell* neighbor : neighborVolumes) connectedCells.Append(neighbor);
  clear(&oDisconnectedBody);
  oDisconnectedBody = partitionBodyToolkit->CreateBodyFromCells(connectedCells, true, nullptr);
  if (oDisconnectedBody && !DumpFolder().empty())
    lattice::helpers::ExportBody(
        oDisconnectedBody,
        DumpPath(std::string(kStem) + "_Ln" + std::to_string(__LINE__) + "_~oDisconnectedBody", ".NNOX"));

  const std::string expression = _implicitSurface ? _implicitSurface->GetExpression().str() : std::string();
  if (expression.find("#BPH.") == std::string::npos &&
      _settings.GetContactBlendMode() != ZelImplicitBuildOperatorsSettings::ContactBlendAlternative) {
    hr = static_cast<HRESULT>(CreatePolyBodyBVHFromFaceList(config, pLocalTopDataWithoutJournal.get(),
                                                            _stitchingFaces, _pStitchingFacesBVHTree,
                                                            "StitchingFaces"));
    if (ZelSucceeded(hr))
      hr = static_cast<HRESULT>(CreatePolyBodyBVHFromFaceList(config, pLocalTopDataWithoutJournal.get(), _openFaces,
                                                              _pOpenFacesBVHTree, "OpenFaces"));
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
  if (!DumpFolder().empty()) {
    const std::string path = DumpPath("polyBodyFromVolume", ".poly");
    ZelDiag::Write(ZelDiag::Location(kFn, kStem, __LINE__, ZelDiagLocation::Ln) + "  dumping PolyBody " +
                   "polyBodyFromVolume" + " to " + path);
    const HRESULT dumpHr = ZelPolyStreamPolyBody(path, polyBodyFromVolume.get(), 1, 0x2FFFFFFF, nullptr);
    if (ZelFailed(dumpHr)) ZelDiag::Failed(kFn, kStem, __LINE__, dumpHr);
  }

  ZelBVHTree* cavityTree = nullptr;
  hr = SF::PolyBodyHelpers::PolyBody2BVHTree(polyBodyFromVolume.get(), cavityTree,
                                             _factory ? _factory->GetTolerance().GetResolution() : 0.001);
  _pCavityBVHTree.reset(cavityTree);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(kFn, kStem, __LINE__, hr);
    return hr;
  }
  if (!_pCavityBVHTree) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "_pCavityBVHTree");
    return E_FAIL;
  }
  return hr;
}

long ZelComputeScalarsAtPointsFromImplicitExpressionVRep::CreatePolyBodyBVHFromFaceList(
    ZelSoftwareConfiguration* iConfig, ZelTopData* iTopData, const ZelListPtrZelFace& iFaces,
    std::unique_ptr<ZelBVHTree>& oTree, const char* iName) {
  static constexpr const char* kFn = "CreatePolyBodyBVHFromFaceList";
  oTree.reset();
  if (iFaces.Size() == 0) return 1;
  if (!iConfig) return E_FAIL;

  ZelListPtrZelCell cells;
  for (ZelFace* face : iFaces) cells.Append(face);
  const ZelTopData topData = iTopData ? *iTopData : ZelTopData(iConfig, nullptr);
  ZelIPQxExtractCellsOpe* extractFacesOper = ZelPQxCreateExtractCellsOpe(_factory, topData, _inputBody, cells);
  if (!extractFacesOper) {
    // Going on without the face group would give another field and report success.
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
    if (_pendingError) _pendingError->Flush();
    _pendingError = new ZelTopOpInError("QxSFInBuildExplicitBody_ERR_9306", kCatalogue);
    status = E_FAIL;
  }
  PolyBodyHolder facesPolyBody(rawFacesPolyBody);

  if (facesPolyBody && !DumpFolder().empty()) {
    const std::string path = DumpPath(iName ? iName : "", ".poly");
    ZelDiag::Write(ZelDiag::Location(kFn, kStem, __LINE__, ZelDiagLocation::Ln) + "  dumping PolyBody " +
                   (iName ? iName : "") + " to " + path);
    std::cout.flush();
    ZelPolyStreamPolyBody(path, facesPolyBody.get(), 1, 0x2FFFFFFF, nullptr);
  }

  if (ZelSucceeded(status)) {
    ZelBVHTree* tree = nullptr;
    status = SF::PolyBodyHelpers::PolyBody2BVHTree(facesPolyBody.get(), tree,
                                                   _factory ? _factory->GetTolerance().GetResolution() : 0.001);
    oTree.reset(tree);
  }
  facesPolyBody.reset();
  clear(&bodyFaces);
  return status;
}

// ---------------------------------------------------------------------------------------
// Expression graph

long ZelComputeScalarsAtPointsFromImplicitExpressionVRep::BuildDAGWithReferences(
    ZelNoxProgressBar* iProgressBar, const std::string& iFullExpression, std::shared_ptr<SF::SFDagNode> iSurfaceDag,
    const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oDagWithPoly) {
  static constexpr const char* kFn = "BuildDAGWithReferences";
  lattice::helpers::DebugChrono chrono("ZelComputeScalarsAtPointsFromImplicitExpressionVRep::BuildDAGWithReferences",
                                       "Build DAG and retrieve reference nodes");
  // The surface graph is not needed past this stage.
  iSurfaceDag.reset();
  ZelSoftwareConfiguration* config = _topData ? _topData->GetSoftwareConfiguration() : nullptr;
  if (!config || !_factory) return E_FAIL;
  auto* grid = dynamic_cast<SF::ScalarGridFloatVec*>(_scalarGrid.get());
  if (!grid) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "_scalarGrid");
    return E_FAIL;
  }
  const ZelTolerance& tolerance = _factory->GetTolerance();

  // Outside the progressive mode the graph's context is the render box and step.
  ZelMathBox referenceBox = iBox;
  double referenceStep = _discretizationStep;
  HRESULT status = S_OK;
  if (ProgressiveMode()) {
    const int depth = FixTreeDepth();
    if (depth > 0 && !iBox.IsEmpty()) {
      const ZelMathPoint lo = iBox.Low(), hi = iBox.High();
      const double side = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
      if (side > 0.0) referenceStep = side / std::ldexp(1.0, depth);
    }
    SF::PolyBodyHelpers::GridFromBox(referenceBox, referenceStep, _halfCharacteristicLength, _referenceGrid);
  }

  std::shared_ptr<SF::SFDomain> gridHandle;
  try {
    gridHandle = std::make_shared<SF::SFDomain>(std::make_shared<SF::ScalarGrid>(
        ProgressiveMode() ? _referenceGrid : static_cast<const SF::ScalarGrid&>(*grid)));
  } catch (const std::bad_alloc&) {
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "gridHandle");
    return E_OUTOFMEMORY;
  }

  if (!_resourceResolver) {
    try {
      _resourceResolver = std::make_shared<ZelImplicitResolver>(config, _implicitSurface, gridHandle);
    } catch (const std::bad_alloc&) {
      _resourceResolver.reset();
    }
  }
  ZelImplicitResolver* resolver = _resourceResolver.get();
  if (!resolver) {
    // Nothing can be parsed nor resolved without it.
    ZelDiag::NullPtr(kFn, kStem, __LINE__, "_resourceResolver.get()");
    return E_OUTOFMEMORY;
  }

  SF::SFModelContext modelContext(referenceBox, referenceStep, GetContext());
  modelContext.SetResolver(_resourceResolver);
  _modelContext = modelContext;

  oDagWithPoly = SF::SFDagFromExpression::BuildFromExpression(iFullExpression, resolver, SF::ResolutionModeFull);
  if (!oDagWithPoly) RaiseError(_pendingError, "QxSFInBuildExplicitBody_ERR_9306", __LINE__);

  HRESULT dumpHr = DumpGraph(kFn, __LINE__, oDagWithPoly, "oDagWithPoly");
  if (ZelFailed(dumpHr)) return dumpHr;

  std::vector<std::shared_ptr<SF::SFDagNode>> barGraphNodes, referenceNodes;
  if (HasFaceListStructures()) {
    barGraphNodes = SFDagQuery(oDagWithPoly, SFIsBarGraphByType(), 0, nullptr);
    referenceNodes = SFDagQuery(oDagWithPoly, IsFaceGroupReference, 0, nullptr);
  }
  const size_t divisor = referenceNodes.size() + 4 * barGraphNodes.size();
  const double unit = divisor > 0 ? 100.0 / static_cast<double>(divisor) : 100.0;

  // Source of a tree sampled on the grid (through the point tree when given).
  auto buildSource = [&](const ZelBVHTree* iTree, const Zel3DPointSetKDTree* iPointTree, const std::string& iKey,
                         int iLine, std::shared_ptr<SF::ResourceToSF>& oSource) -> HRESULT {
    oSource.reset();
    SF::PolyBodyToSF* raw = nullptr;
    const HRESULT hr =
        iPointTree ? SF::PolyBodyHelpers::BuildPolyBodyToSF(*grid, iPointTree, iTree, tolerance, raw,
                                                            SF::ZelQxSFDiscretizationAccuracyLevel2)
                   : SF::PolyBodyHelpers::BuildPolyBodyToSF(grid->GetNx(), grid->GetNy(), grid->GetNz(),
                                                            grid->GetStep(), grid->GetOrigin(), iTree, tolerance, raw,
                                                            SF::ZelQxSFDiscretizationAccuracyLevel2);
    std::shared_ptr<SF::PolyBodyToSF> source(raw);
    if (ZelFailed(hr) || !source) {
      ZelDiag::Failed(kFn, kStem, iLine, ZelFailed(hr) ? hr : E_FAIL);
      std::cout << std::flush;
      RaiseError(_pendingError, "CONCAT_ERROR_ID(9308)", iLine);
    }
    source->SetExpressionId(iKey);
    oSource = source;
    return hr;
  };
  auto addOverload = [&](const std::string& iKey, const std::shared_ptr<SF::ResourceToSF>& iSource,
                         int iLine) -> HRESULT {
    if (!iSource) return S_OK;
    const HRESULT hr = static_cast<HRESULT>(resolver->AddOverload(iKey, iSource));
    if (ZelFailed(hr)) ZelDiag::Failed(kFn, kStem, iLine, hr);
    return hr;
  };
  auto updateNodes = [&](const std::vector<std::pair<const std::string*, std::shared_ptr<SF::ResourceToSF>>>& iSources,
                         int iLine) {
    for (const auto& node : referenceNodes) {
      if (ZelFailed(status)) break;
      const std::string& id = node->GetExpressionId();
      for (const auto& [key, source] : iSources) {
        if (id != *key || !source) continue;
        status = SFDagUpdate(oDagWithPoly, node, source);
        if (status == SFDagUpdateRootReplaced) {
          oDagWithPoly = source;
          status = S_OK;
        }
        break;
      }
      if (ZelFailed(status)) {
        ZelDiag::Failed(kFn, kStem, iLine, status);
        std::cout << std::flush;
        RaiseError(_pendingError, "CONCAT_ERROR_ID(9307)", iLine);
      }
    }
  };

  std::shared_ptr<SF::ResourceToSF> cavitySource;
  if (!HasFaceListStructures() || referenceNodes.empty()) {
    // Cavity only: the tree is sampled on the grid's own lattice.
    referenceNodes = SFDagQuery(oDagWithPoly, IsFaceGroupReference, 0, nullptr);
    chrono.Reset("PolyBodyHelpers::BuildPolyBodyToSF cavityToSF");
    status = buildSource(_pCavityBVHTree.get(), nullptr, kCavityKey, __LINE__, cavitySource);
    HRESULT hr = addOverload(kCavityKey, cavitySource, __LINE__);
    if (ZelFailed(hr)) return hr;
    chrono.StackAndReset("SFDagUpdate on PolyBodyToSF");
    updateNodes({{&kCavityKey, cavitySource}}, __LINE__);
    if (iProgressBar) iProgressBar->SetProgress(unit, 100.0, true, nullptr);
    dumpHr = DumpGraph(kFn, __LINE__, oDagWithPoly, "oDagWithPoly");
    if (ZelFailed(dumpHr)) return dumpHr;
    return status;
  }

  // Face groups: one point tree of the grid serves the three sources.
  ZelMathPoint* points = nullptr;
  Zel3DPointSetKDTree* rawPointTree = nullptr;
  HRESULT hr = SF::PolyBodyHelpers::Grid2KDTree(*grid, points, rawPointTree);
  std::unique_ptr<Zel3DPointSetKDTree> pointTree(rawPointTree);
  std::unique_ptr<ZelMathPoint[]> pointArray(points);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(kFn, kStem, __LINE__, hr);
    std::cout << std::flush;
    RaiseError(_pendingError, "CONCAT_ERROR_ID(9308)", __LINE__);
  }

  chrono.Reset("PolyBodyHelpers::BuildPolyBodyToSF cavityToSF");
  if (pointTree) status = buildSource(_pCavityBVHTree.get(), pointTree.get(), kCavityKey, __LINE__, cavitySource);
  if (iProgressBar) iProgressBar->SetProgress(unit, 100.0, true, nullptr);
  hr = addOverload(kCavityKey, cavitySource, __LINE__);
  if (ZelFailed(hr)) return hr;

  chrono.StackAndReset("PolyBodyHelpers::BuildPolyBodyToSF stichingFacesToSF");
  std::shared_ptr<SF::ResourceToSF> stitchingSource;
  if (_pStitchingFacesBVHTree && pointTree)
    status = buildSource(_pStitchingFacesBVHTree.get(), pointTree.get(), kStitchingFacesKey, __LINE__,
                         stitchingSource);
  if (iProgressBar) iProgressBar->SetProgress(2.0 * unit, 100.0, true, nullptr);
  hr = addOverload(kStitchingFacesKey, stitchingSource, __LINE__);
  if (ZelFailed(hr)) return hr;

  chrono.StackAndReset("PolyBodyHelpers::BuildPolyBodyToSF openFacesToSF");
  std::shared_ptr<SF::ResourceToSF> openSource;
  if (_pOpenFacesBVHTree && pointTree)
    status = buildSource(_pOpenFacesBVHTree.get(), pointTree.get(), kOpenFacesKey, __LINE__, openSource);
  if (iProgressBar) iProgressBar->SetProgress(3.0 * unit, 100.0, true, nullptr);
  hr = addOverload(kOpenFacesKey, openSource, __LINE__);
  if (ZelFailed(hr)) return hr;

  chrono.StackAndReset("SFDagUpdate on PolyBodyToSF");
  pointTree.reset();
  pointArray.reset();
  updateNodes({{&kCavityKey, cavitySource}, {&kStitchingFacesKey, stitchingSource}, {&kOpenFacesKey, openSource}},
              __LINE__);
  dumpHr = DumpGraph(kFn, __LINE__, oDagWithPoly, "oDagWithPoly");
  if (ZelFailed(dumpHr)) return dumpHr;

  // The lattice sources of this platform compute their field when they are made: the
  // bar-graph nodes need no further step.
  chrono.Reset("ComputeScalars Lattice NB");
  if (iProgressBar) iProgressBar->SetProgress(7.0 * unit, 100.0, true, nullptr);
  return status;
}

// ---------------------------------------------------------------------------------------
// Rendering

long ZelComputeScalarsAtPointsFromImplicitExpressionVRep::RenderGrid(std::shared_ptr<SF::SFDagNode>& ioDag,
                                                                bool /*iHasFaceListStructures*/) {
  static constexpr const char* kFn = "RenderGrid";
  if (ProgressiveMode()) return 0;
  auto* grid = dynamic_cast<SF::ScalarGridFloatVec*>(_scalarGrid.get());
  if (!_factory || !grid) return E_FAIL;
  const ZelTolerance& tolerance = _factory->GetTolerance();
  QxScalarFieldsContext context(GetContext());
  SF::SFDagEvaluator evaluator(context);

  // A graph whose resources cannot be made ready would render a wrong field.
  HRESULT status = evaluator.PrepareDAGForRendering(_modelContext, *grid, ioDag, tolerance);
  if (ZelFailed(status)) {
    ZelDiag::Failed(kFn, kStem, __LINE__, status);
    std::cout << std::flush;
    RaiseError(_pendingError, "CONCAT_ERROR_ID(9309)", __LINE__);
  }
  status = evaluator.Render(*grid, ioDag, tolerance, SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr);
  if (ZelFailed(status)) {
    ZelDiag::Failed(kFn, kStem, __LINE__, status);
    std::cout << std::flush;
    RaiseError(_pendingError, "CONCAT_ERROR_ID(9309)", __LINE__);
  }
  if (!DumpFolder().empty()) {
    DumpDenseGrid(kFn, __LINE__, *grid, "gridFloatVec");
    const HRESULT dumpHr = DumpGraph(kFn, __LINE__, ioDag, "iDagwithpoly");
    if (ZelFailed(dumpHr)) return dumpHr;
  }
  return status;
}

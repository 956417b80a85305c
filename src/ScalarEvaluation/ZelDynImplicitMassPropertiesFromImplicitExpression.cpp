#include "ZelDynImplicitMassPropertiesFromImplicitExpression.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DebugChrono.h"
#include "InertiaFromSF.h"
#include "LatticeHelpers.h"
#include "NoxTkCompatCtx.h"
#include "ScalarGridFloatVec.h"
#include "PolyBodyHelpers.h"
#include "ZelBVHTree.h"
#include "ZelCells.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelError.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxProgressBar.h"
#include "ZelTopData.h"

namespace {
constexpr const char* kFile = "ZelDynImplicitMassPropertiesFromImplicitExpression";
constexpr const char* kCavityKey = "#BPH.Cavity";
constexpr long kMissingInput = static_cast<long>(static_cast<int32_t>(0x8000FFFFu));

long Failed(int iLine, long iCode) {
  ZelDiag::Failed("Run", kFile, iLine, static_cast<HRESULT>(iCode));
  return iCode;
}
}  // namespace

ZelDynImplicitMassPropertiesFromImplicitExpression::ZelDynImplicitMassPropertiesFromImplicitExpression(
    ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume, ZelGeoImplicitSurface* iImplicitSurface,
    ZelTopData* iTopData, const SF::SFSWContext& iContext)
    : ZelBuildExplicitBodyFromImplicitExpressionVRep(iFactory, iBody, iVolume, iImplicitSurface, iTopData, iContext) {
  _requestedAccuracyLevel = SF::ZelQxSFDiscretizationAccuracyLevel0;
  _effectiveAccuracyLevel = SF::ZelQxSFDiscretizationAccuracyLevel0;
}

ZelDynImplicitMassPropertiesFromImplicitExpression::~ZelDynImplicitMassPropertiesFromImplicitExpression() = default;

long ZelDynImplicitMassPropertiesFromImplicitExpression::ComputeAppropriateVoxelSize(
    const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& /*oDag*/) {
  ZelMathPoint low, high;
  iBox.GetLimits(low, high);
  const double extent =
      iBox.IsEmpty() ? 0.0 : std::max({std::abs(high.x - low.x), std::abs(high.y - low.y), std::abs(high.z - low.z)});
  _discretizationStep = 0.004 * extent;
  _requestedAccuracyLevel = SF::ZelQxSFDiscretizationAccuracyLevel1;
  _effectiveAccuracyLevel = SF::ZelQxSFDiscretizationAccuracyLevel1;
  // A box without extent would give a grid without step.
  if (!(_discretizationStep > 0.0) || !std::isfinite(_discretizationStep)) {
    ZelDiag::NotSatisfied("ComputeAppropriateVoxelSize", kFile, __LINE__, "_discretizationStep > 0.0");
    return E_FAIL;
  }
  return 0;
}

long ZelDynImplicitMassPropertiesFromImplicitExpression::BuildFullDAGExpression(std::string& oFullExpression,
                                                                               double iCharacteristicLength) {
  const long rc =
      ZelBuildExplicitBodyFromImplicitExpressionVRep::BuildFullDAGExpression(oFullExpression, iCharacteristicLength);
  if (rc < 0 || !_implicitSurface) return rc;
  const std::string surfaceText = _implicitSurface->GetExpression().str();
  if (surfaceText.empty() || surfaceText.find("#BPH.") != std::string::npos) return rc;
  // The matter of this volume alone: no margin, no open-face band, no blend with neighbours.
  const ZelBVHTree* cavity = GetCavityBVHTree();
  if (cavity && !cavity->IsEmpty() && cavity->IsSigned()) {
    oFullExpression = "I " + std::string(kCavityKey) + " " + surfaceText + "  $";
    return rc;
  }
  // Without a signed cavity (its faces do not close consistently) the volume's box
  // bounds the matter instead: exact for box volumes, an upper bound otherwise.
  std::string boxText;
  const HRESULT boxRc =
      SF::PolyBodyHelpers::ImplicitBoxFromZelMathBox(_volume ? _volume->GetBoundingBox() : ZelMathBox(), boxText);
  if (ZelFailed(boxRc)) {
    ZelDiag::Failed("BuildFullDAGExpression", kFile, __LINE__, boxRc);
    return boxRc;
  }
  ZelDiag::Warning("BuildFullDAGExpression", kFile, __LINE__,
                   "the volume's cavity gives no signed distance; its box bounds the integrated matter");
  oFullExpression = "I " + boxText + " " + surfaceText + "  $";
  return rc;
}

long ZelDynImplicitMassPropertiesFromImplicitExpression::Run(std::shared_ptr<InertiaFromSF> iIntegrator,
                                                             ZelNoxProgressBar* iProgressBar) {
  lattice::helpers::DebugChrono chrono("ZelDynImplicitMassPropertiesFromImplicitExpression::Run",
                                       "Build temps data with ZelPQxVolumePartitionBodyToolKit");
  if (!iIntegrator) {
    ZelDiag::NullPtr("Run", kFile, __LINE__, "iIntegrator");
    return kMissingInput;
  }
  long rc = InitInternalData();
  if (rc < 0) return Failed(78, rc);

  // Partition bodies and graphs, released on every return and throw.
  struct Locals {
    ZelBody* oBodyFromCavityVolume = nullptr;
    ZelBody* oBodyFromNeighbors = nullptr;
    ZelBody* oDisconnectedBody = nullptr;
    std::shared_ptr<SF::SFDagNode> surfaceDag;
    std::shared_ptr<SF::SFDagNode> oDagWithPoly;
    std::string fullExpression;
    ~Locals() {
      oDagWithPoly.reset();
      surfaceDag.reset();
      fullExpression.clear();
      clear(&oDisconnectedBody);
      clear(&oBodyFromNeighbors);
      clear(&oBodyFromCavityVolume);
    }
  } locals;

  rc = BuildVolumePartitionGeometryStructures(locals.oBodyFromCavityVolume, locals.oBodyFromNeighbors,
                                              locals.oDisconnectedBody);
  ThrowPendingErrorIfAny(__FILE__, 85);
  if (rc < 0) return Failed(86, rc);

  chrono.StackAndReset("Voxel size and expression stuff");
  ZelMathBox box;
  double characteristicLength = 0.0;
  rc = InitBoxAndGrid(box, characteristicLength, locals.surfaceDag);
  if (rc < 0) return Failed(97, rc);
  rc = BuildFullDAGExpression(locals.fullExpression, characteristicLength);
  if (rc < 0) return Failed(104, rc);

  chrono.StackAndReset("Resolver, SFDag building");
  {
    std::unique_ptr<ZelNoxProgressBar> child;
    if (iProgressBar) child = std::make_unique<ZelNoxProgressBar>(iProgressBar, 2.0, 85.0);
    NoxTkCompatCtx scope;
    try {
      rc = BuildDAGWithReferences(child.get(), locals.fullExpression, locals.surfaceDag, box, locals.oDagWithPoly);
    } catch (ZelError* error) {
      if (!_pendingError)
        _pendingError = error;
      else if (error && error != _pendingError)
        error->Flush();
      rc = E_FAIL;
    }
  }
  ThrowPendingErrorIfAny(__FILE__, 121);
  if (rc < 0) return Failed(122, rc);
  if (iProgressBar) iProgressBar->SetProgress(85.0, 100.0);

  chrono.StackAndReset("SFDagEvaluator::Render");
  rc = RenderGrid(locals.oDagWithPoly, HasFaceListStructures());
  // A grid that was not rendered holds no field to integrate.
  if (rc < 0) return Failed(__LINE__, rc);
  if (iProgressBar) iProgressBar->SetProgress(92.0, 100.0);

  chrono.StackAndReset("InertiaFromSF::Run");
  if (!_scalarGrid) {
    ZelDiag::NullPtr("Run", kFile, __LINE__, "_scalarGrid");
    return kMissingInput;
  }
  rc = iIntegrator->Run(*_scalarGrid);
  if (rc < 0) return Failed(142, rc);

  if (_localJournal) {
    // The local top data must not keep a pointer to the released journal.
    if (_localTopDataWithJournal && _localTopDataWithJournal->GetJournal() == _localJournal)
      _localTopDataWithJournal->SetJournal(nullptr);
    _localJournal->Release();
    _localJournal = nullptr;
  }
  if (iProgressBar) iProgressBar->SetProgress(100.0, 100.0);
  return rc;
}

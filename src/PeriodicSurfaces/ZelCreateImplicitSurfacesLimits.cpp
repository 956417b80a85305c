#include "ZelCreateImplicitSurfacesLimits.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include "BarGraphToSF.h"
#include "LatticeNBModel.h"
#include "PolyBodyHelpers.h"
#include "SFDagQuery.h"
#include "SFModelContext.h"
#include "SFResourceResolver.h"
#include "ScalarFieldsOperatorsCommon.h"
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelGetEnv.h"
#include "ZelMathDebug.h"
#include "ZelNoxLevels.h"
#include "ZelVolume.h"

namespace {

using Common = SF::ScalarFieldsOperatorsCommon;

// Coarsest steps of a volume without a wall, in fractions of its box.
constexpr double kStepsPerSmallestSide = 200.0;
constexpr double kStepsPerLargestSide = 4000.0;

// A debug integer switch: unset (or debugging unavailable) gives nothing; an integer
// outside [iMin, iMax] is ignored with a warning; other text gives iNotANumber.
std::optional<int> ReadDebugInt(const char* iName, int iMin, int iMax, std::optional<int> iNotANumber) {
  if (ZelMathDebug::GetEnvText(iName).empty()) return std::nullopt;
  int value = 0;
  if (!ZelGetEnvInt(iName, value)) {
    if (!iNotANumber) ZEL_DIAG_WARNING(std::string(iName) + " ignored: not an integer");
    return iNotANumber;
  }
  if (value < iMin || value > iMax) {
    ZEL_DIAG_WARNING(std::string(iName) + " ignored: expected an integer in [" + std::to_string(iMin) + ", " +
                     std::to_string(iMax) + "]");
    return std::nullopt;
  }
  return value;
}

// The forcing of the limits mode, read only where debugging is available (as the other
// geometry switches): 0 when unset, ignored or unavailable.
int ReadGeometryLimitsMode() {
  if (!ZelNoxDebugAvailable()) return 0;
  return ZelGetEnvIntInRange("ForceGeometryLimitsMode", SF::SFGeometryLimitsModeDefault,
                             SF::SFGeometryLimitsModeExtended, 0);
}

struct Switches {
  std::optional<int> forceAccuracyLevel;
  std::optional<int> forceGeometryLimitsMode;
  int fixTreeDepth = 0;  // 0: not set
  int enforceRecommendedMinGridSize = 0;
};

Switches ReadSwitches() {
  Switches s;
  // "text that is no number gives 0", as the host's integer reading does.
  s.forceAccuracyLevel = ReadDebugInt("ForceAccuracyLevel", SF::ZelQxSFDiscretizationAccuracyLevel0,
                                      SF::ZelQxSFDiscretizationAccuracyLevel3, 0);
  s.forceGeometryLimitsMode = ReadDebugInt("ForceGeometryLimitsMode", SF::SFGeometryLimitsModeDefault,
                                           SF::SFGeometryLimitsModeExtended, std::nullopt);
  s.fixTreeDepth = ZelGetEnvIntInRange("FIX_TREE_DEPTH_TO_", Common::kMinDepth, Common::kMaxDepth, 0);
  s.enforceRecommendedMinGridSize = ZelGetEnvIntInRange("EnforceRecommendedMinGridSize", 0, INT_MAX, 0);
  return s;
}

Switches gSwitches = ReadSwitches();

// Read at the first construction of a calculator, under the runtime's guard.
int& FirstUseGeometryLimitsMode() {
  static int sMode = ReadGeometryLimitsMode();
  return sMode;
}

bool AtLimitsLevel(const SF::SFSWContext& iContext) {
  return iContext.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_ImplicitSurfacesParameterLimits);
}

}  // namespace

int ZelCreateImplicitSurfacesLimits::FixedTreeDepth() { return gSwitches.fixTreeDepth; }

void ZelCreateImplicitSurfacesLimits::ReloadSwitchesForTest() {
  gSwitches = ReadSwitches();
  FirstUseGeometryLimitsMode() = ReadGeometryLimitsMode();
}

ZelCreateImplicitSurfacesLimits::ZelCreateImplicitSurfacesLimits(ZelBody& iBody, const SF::SFSWContext& iContext)
    : SF::SFContextedObject(iContext), _body(&iBody) {
  if (gSwitches.forceAccuracyLevel)
    _discretizationAccuracyLevel = static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(*gSwitches.forceAccuracyLevel);
  if (gSwitches.forceGeometryLimitsMode)
    GetContext().SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(*gSwitches.forceGeometryLimitsMode));
  if (const int mode = FirstUseGeometryLimitsMode()) GetContext().SetLimitsMode(static_cast<SF::SFGeometryLimitsMode>(mode));
}

ZelCreateImplicitSurfacesLimits::ZelCreateImplicitSurfacesLimits(const ZelCreateImplicitSurfacesLimits& iOther) = default;

ZelCreateImplicitSurfacesLimits::~ZelCreateImplicitSurfacesLimits() {
  _volume = nullptr;
  _thickness = 0.0;
}

void ZelCreateImplicitSurfacesLimits::SetVolume(ZelVolume* iVolume) { _volume = iVolume; }

void ZelCreateImplicitSurfacesLimits::SetThickness(double iThickness) { _thickness = iThickness; }

HRESULT ZelCreateImplicitSurfacesLimits::SetDiscretizationAccuracyLevel(const SF::ZelQxSFDiscretizationAccuracyLevel& iLevel) {
  _discretizationAccuracyLevel = iLevel;
  return S_OK;
}

HRESULT ZelCreateImplicitSurfacesLimits::SetLimitsMode(SF::SFGeometryLimitsMode iMode) {
  GetContext().SetLimitsMode(iMode);
  return S_OK;
}

ZelGeoFactory* ZelCreateImplicitSurfacesLimits::GetFactory() const { return _body ? _body->GetFactory() : nullptr; }

HRESULT ZelCreateImplicitSurfacesLimits::GetThicknessLimits(double& oMin, double& oMax) const {
  ZelGeoFactory* factory = GetFactory();
  if (!_volume) {
    ZEL_DIAG_ERROR("Volume has not been assigned.");
    ZEL_DIAG_NULL(_volume);
    return E_FAIL;
  }
  if (!factory) {
    ZEL_DIAG_ERROR("factory has not been assigned.");
    ZEL_DIAG_NULL(factory);
    return E_FAIL;
  }
  const ZelMathBox box = _volume->GetBoundingBox();
  const Common common(GetContext());
  double voxel = common.GetVoxelSizeFromExpectedDepth(box, common.GetDefaultExpectedDepth());
  const ZelTolerance& tolerance = factory->GetTolerance();
  const SF::ZelQxSFDiscretizationAccuracyLevel level = _discretizationAccuracyLevel;
  const bool limitsLevel = AtLimitsLevel(GetContext());
  if (!limitsLevel) {
    voxel = common.GetRealisticVoxelSize(box, GetMaxCurvature(), tolerance, level, nullptr);
    // A failed suggestion would leave 0.0 and make a zero minimum look valid.
    double suggested = 0.0;
    const HRESULT hr = SF::PolyBodyHelpers::SuggestRealisticVoxelSize(box, 128, suggested);
    ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
    voxel = std::min(std::fabs(voxel), std::fabs(suggested));
  }
  if (gSwitches.fixTreeDepth > 0) voxel = common.GetVoxelSizeFromExpectedDepth(box, gSwitches.fixTreeDepth);
  if (!(voxel > 0.0) || !std::isfinite(voxel)) {
    ZEL_DIAG_NOT_SATISFIED(voxel > 0.0);
    return E_FAIL;
  }
  double thicknessMin = 0.0, thicknessMax = 0.0;
  if (limitsLevel) {
    const double sag = common.GetSagFromDiscretizationAccuracyLevel(tolerance, level);
    thicknessMin = 2.2 * common.MinRadiusFromVoxelSizeAndSag(voxel, sag);
    const HRESULT hr = SF::PolyBodyHelpers::GetCharacteristicLength(box, thicknessMax);
    ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  } else {
    thicknessMin = 1.1 * voxel;
    thicknessMax = GetRefLength();
    ZEL_DIAG_RETURN_UNLESS(thicknessMax > 0.0, E_FAIL);
  }
  oMin = thicknessMin;
  oMax = thicknessMax;
  return S_OK;
}

HRESULT ZelCreateImplicitSurfacesLimits::ComputeAppropriateVoxelSize(const SF::ZelQxSFDiscretizationAccuracyLevel& iLevel,
                                                                     double& oVoxelSize,
                                                                     SF::ZelQxSFDiscretizationAccuracyLevel& oLevel) const {
  ZEL_DIAG_RETURN_IF_NULL(_volume, E_FAIL);
  const ZelMathBox box = _volume->GetBoundingBox();
  ZelGeoFactory* factory = GetFactory();
  if (!factory) {
    ZEL_DIAG_NULL(factory);
    ZelDiag::Failed(__func__, ZEL_FILE_STEM, __LINE__, E_FAIL);
    return E_FAIL;
  }
  double thickness = _thickness;
  if (AtLimitsLevel(GetContext()) && thickness == 0.0) {
    double thicknessMax = 0.0;
    const HRESULT hr = GetThicknessLimits(thickness, thicknessMax);
    ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  }
  const Common common(GetContext());
  double voxel = 0.0;
  SF::ZelQxSFDiscretizationAccuracyLevel level = iLevel;
  const HRESULT rc = common.ComputeAppropriateVoxelSize(box, thickness, factory->GetTolerance(), iLevel, &voxel, &level);
  ZEL_DIAG_RETURN_IF_FAILED(rc, rc);
  // A volume without a wall takes the thinnest admissible wall, whose step grows with
  // the square of the box: bound it by the box itself, so that the surface is sampled
  // alike at every scale, and say so.
  if (_thickness == 0.0) {
    const ZelMathVector size = box.Size();
    const double smallest = std::min({size.x, size.y, size.z}), largest = std::max({size.x, size.y, size.z});
    const double cap = std::max(smallest / kStepsPerSmallestSide, largest / kStepsPerLargestSide);
    if (cap > 0.0 && voxel > cap) {
      ZEL_DIAG_WARNING("the voxel step " + std::to_string(voxel) + " of the accuracy level asked is too coarse for a volume without a wall; step " +
                       std::to_string(cap) + " used");
      voxel = cap;
    }
  }
  if (gSwitches.enforceRecommendedMinGridSize > 0) {
    const unsigned depth = common.GetExpectedDepthFromVoxelSize(box, voxel);
    if (depth < static_cast<unsigned>(common.GetRecommendedMinimumDepth())) {
      voxel = common.GetVoxelSizeFromExpectedDepth(box, common.GetRecommendedMinimumDepth());
      level = common.GetRecommendedMinimumDepthLevel();
    }
  }
  oVoxelSize = voxel;
  oLevel = level;
  return rc;
}

HRESULT ZelCreateImplicitSurfacesLimits::GetThicknessValueFromDag(const SF::SFModelContext& iModelContext,
                                                                  SF::SFResourceResolver* iResolver,
                                                                  std::shared_ptr<SF::SFDagNode>& ioNode,
                                                                  SF::ZelQxSFDiscretizationAccuracyLevel iLevel,
                                                                  double& oThickness) const {
  ZEL_DIAG_RETURN_IF_NULL(iResolver, E_INVALIDARG);
  ZEL_DIAG_RETURN_IF_NULL(_volume, E_FAIL);
  const Common common(GetContext());
  const HRESULT rc = AtLimitsLevel(GetContext()) ? common.GetThicknessValue(iModelContext, ioNode, oThickness)
                                                 : common.GetOffSetValue(iModelContext, ioNode, oThickness);
  ZEL_DIAG_RETURN_IF_FAILED(rc, rc);
  if (!GetContext().IsNoxVersioningLevelSupported(ZelNoxVersionLevel_BuildExplicitPolyBody_EnforceRecommendedMinSFGridSize))
    return rc;
  for (const std::shared_ptr<SF::SFDagNode>& node : SFDagQuery(ioNode, SFIsBarGraphByTag(), 0, nullptr)) {
    const std::unique_ptr<SF::ResourceToSF> source(iResolver->CreateResourceToSF(node->GetExpressionId(), SF::ResolutionModeFull));
    const auto* barGraph = dynamic_cast<const SF::BarGraphToSF*>(source.get());
    if (!barGraph) continue;
    const std::shared_ptr<LatticeNBModel> model = barGraph->GetBarGraph();
    if (!model) continue;
    const double radius = common.GetMinRadius(*model);
    // A lattice without beams reports the largest double: it bounds nothing.
    if (!(radius >= 0.0) || radius >= std::numeric_limits<double>::max()) continue;
    if (oThickness > 2.0 * radius || (oThickness == 0.0 && radius > 0.0)) oThickness = 2.0 * radius;
  }
  return rc;
}

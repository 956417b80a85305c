#include "ZelCreateTPMSLimits.h"
#include <algorithm>
#include <cmath>
#include <iostream>
#include "PolyBodyHelpers.h"
#include "ScalarFieldsOperatorsCommon.h"
#include "ZelGeoFactory.h"
#include "ZelGetEnv.h"
#include "ZelMathConstants.h"
#include "ZelNoxLevels.h"
#include "ZelNoxVersionDefinition.h"
#include "ZelVolume.h"

namespace {

using Common = SF::ScalarFieldsOperatorsCommon;

// Factor k of the periodicity maximum sqrt(1 / (t k)); 0.0 for a type without one.
double PeriodicityFactor(ZelTPMSType iType) {
  switch (iType) {
    case ZelTPMSTypeGyroidDefault:
    case ZelTPMSTypeGyroid:
    case ZelTPMSTypeIWP:
    case ZelTPMSTypeDiamond:
    case ZelTPMSTypeSchwarzP:
      return 1.0;
    case ZelTPMSTypeLidinoid:
    case ZelTPMSTypeFisherKochS:
      return 2.0;
    case ZelTPMSTypeNeovius:
      return 4.0;
    default:
      return 0.0;
  }
}

}  // namespace

const SF::SFSWContext ZelCreateTPMSLimits::DEFAULSWCONTEXT;

void ZelCreateTPMSLimits::ReloadSwitchesForTest() {
  ZelCreateImplicitSurfacesLimits::ReloadSwitchesForTest();
}

ZelCreateTPMSLimits::ZelCreateTPMSLimits(ZelBody& iBody, const SF::SFSWContext& iContext)
    : ZelCreateImplicitSurfacesLimits(iBody, iContext) {}

ZelCreateTPMSLimits::ZelCreateTPMSLimits(const ZelCreateTPMSLimits& iOther) = default;

ZelCreateTPMSLimits::~ZelCreateTPMSLimits() {
  _tpmsType = ZelTPMSTypeGyroidDefault;
  _periodicity = 0.0;
}

double ZelCreateTPMSLimits::GetMaxCurvature() const { return 1.0; }

double ZelCreateTPMSLimits::GetRefLength() const {
  if (_periodicity > 0.0) return 2.0 * ZelPI / _periodicity;
  ZEL_DIAG_RETURN_IF_NULL(_volume, 0.0);
  double length = 0.0;
  SF::PolyBodyHelpers::GetCharacteristicLength(_volume->GetBoundingBox(), length);
  return length;
}

void ZelCreateTPMSLimits::SetSubDomain1OpenFaces(ZelListPtrZelFace& iFaces) { _subDomain1OpenFaces = iFaces; }

void ZelCreateTPMSLimits::SetSubDomain2OpenFaces(ZelListPtrZelFace& iFaces) { _subDomain2OpenFaces = iFaces; }

bool ZelCreateTPMSLimits::IsSupportedTPMSType(ZelTPMSType iType) const {
  if (iType >= ZelTPMSTypeGyroidDefault && iType <= ZelTPMSTypeNeovius) return true;
  if (iType < ZelTPMSTypeLidinoid || iType > ZelTPMSTypeSchwarzP) return false;
  ZelNoxVersionDefinition::InitOnce();
  return ZelNoxVersion2023Fall() && ZelNoxVersionDefinition::GetCurrent()->GetLevel() >= ZelNoxVersionLevel2023Fall;
}

void ZelCreateTPMSLimits::SetTPMSType(ZelTPMSType iType) { _tpmsType = iType; }

void ZelCreateTPMSLimits::SetPeriodicity(double iPeriodicity) { _periodicity = iPeriodicity; }

void ZelCreateTPMSLimits::SetPatternLength(double iPatternLength) { _periodicity = 2.0 * ZelPI / iPatternLength; }

void ZelCreateTPMSLimits::SetArg(int i, double v) {
  if (i > kMaxArgCount) {
    ZEL_DIAG_NOT_SATISFIED(i <= kMaxArgCount);
    return;
  }
  while (_args.Size() < i - 1) _args.Append(0.0);
  _args.Append(v);
}

HRESULT ZelCreateTPMSLimits::GetPeriodicityLimits(double& oMin, double& oMax) const {
  ZelGeoFactory* factory = GetFactory();
  ZEL_DIAG_RETURN_IF_NULL(_volume, E_FAIL);
  ZEL_DIAG_RETURN_IF_NULL(factory, E_FAIL);
  const ZelMathBox box = _volume->GetBoundingBox();
  ZelMathPoint low, high;
  box.GetLimits(low, high);
  const Common common(GetContext());
  double voxel = common.GetVoxelSizeFromExpectedDepth(box, common.GetDefaultExpectedDepth());
  const bool limitsLevel = GetContext().IsNoxVersioningLevelSupported(ZelNoxVersionLevel_ImplicitSurfacesParameterLimits);
  if (!limitsLevel) {
    const double curvature = std::max(common.GetMinimumOfMaxCurvatureFromThickness(_thickness), GetMaxCurvature());
    voxel = common.GetRealisticVoxelSize(box, curvature, factory->GetTolerance(), SF::ZelQxSFDiscretizationAccuracyLevel2,
                                         nullptr);
    // A failed suggestion would leave 0.0 and give an infinite maximum.
    double suggested = 0.0;
    const HRESULT hr = SF::PolyBodyHelpers::SuggestRealisticVoxelSize(box, 128, suggested);
    ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
    voxel = std::min(std::fabs(voxel), std::fabs(suggested));
  }
  if (const int depth = FixedTreeDepth(); depth > 0) voxel = common.GetVoxelSizeFromExpectedDepth(box, depth);
  const double diagonal = box.IsEmpty() ? 0.0 : low.DistanceTo(high);
  if (!(diagonal > 0.0) || !std::isfinite(diagonal)) {
    ZEL_DIAG_NOT_SATISFIED(diagonal > 0.0);
    return E_FAIL;
  }
  oMin = 2.0 * ZelPI / diagonal;
  if (limitsLevel) {
    const double k = PeriodicityFactor(_tpmsType);
    if (k == 0.0) {
      ZEL_DIAG_ERROR("TPMSType has not been assigned.");
      return E_FAIL;
    }
    // An infinite thickness would give a zero maximum.
    if (!(_thickness > 0.0) || !std::isfinite(_thickness)) {
      ZelDiag::NotSatisfied(__func__, ZEL_FILE_STEM, __LINE__, "_thickness > 0.0");
      return E_FAIL;
    }
    oMax = std::sqrt(1.0 / (_thickness * k));
    return S_OK;
  }
  if (!(voxel > 0.0) || !std::isfinite(voxel)) {
    ZEL_DIAG_NOT_SATISFIED(voxel > 0.0);
    return E_FAIL;
  }
  double periodicityMax = 2.0 * ZelPI / (7.5 * voxel);
  if (_tpmsType == ZelTPMSTypeDiamond) periodicityMax *= 0.9;
  oMax = periodicityMax;
  return S_OK;
}

HRESULT ZelCreateTPMSLimits::GetPatternLength(double& oMin, double& oMax) const {
  double periodicityMin = 0.0, periodicityMax = 0.0;
  const HRESULT hr = GetPeriodicityLimits(periodicityMin, periodicityMax);
  ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  if (periodicityMin == 0.0 || periodicityMax == 0.0) {
    ZelDiag::NotSatisfied(__func__, ZEL_FILE_STEM, __LINE__, "minPeriodicity!=0.0 && maxPeriodicity!=0.0");
    return E_FAIL;
  }
  oMin = 2.0 * ZelPI / periodicityMax;
  oMax = 2.0 * ZelPI / periodicityMin;
  return S_OK;
}

HRESULT ZelCreateTPMSLimits::GetCylindricalPeriodicityLimits(double& oMin, double& oMax) const {
  if (_periodicity > 0.0 && _thickness > 0.0 && _volume) {
    oMax = 0.5 * _periodicity;
    oMin = _periodicity / 10.0;
    return S_OK;
  }
  ZEL_DIAG_ERROR(
      "Periodicity and/or Thickness has not been assigned and cylindrical periodicity limits are function of those "
      "parameters.");
  return E_FAIL;
}

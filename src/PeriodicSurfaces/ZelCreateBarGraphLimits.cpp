#include "ZelCreateBarGraphLimits.h"
#include <limits>
#include "LatticeNBModel.h"
#include "PolyBodyHelpers.h"
#include "ScalarFieldsOperatorsCommon.h"
#include "ZelVolume.h"

ZelCreateBarGraphLimits::ZelCreateBarGraphLimits(ZelBody& iBody, const LatticeNBModel& iModel,
                                                 const SF::SFSWContext& iContext)
    : ZelCreateImplicitSurfacesLimits(iBody, iContext), _latticeModel(&iModel) {}

ZelCreateBarGraphLimits::ZelCreateBarGraphLimits(ZelBody& iBody, const SF::SFSWContext& iContext)
    : ZelCreateImplicitSurfacesLimits(iBody, iContext) {}

ZelCreateBarGraphLimits::ZelCreateBarGraphLimits(const ZelCreateBarGraphLimits& iOther) = default;

ZelCreateBarGraphLimits::~ZelCreateBarGraphLimits() { _latticeModel = nullptr; }

double ZelCreateBarGraphLimits::GetMaxCurvature() const {
  if (!_latticeModel) return 1.0;
  const double radius = SF::ScalarFieldsOperatorsCommon(GetContext()).GetMinRadius(*_latticeModel);
  // A lattice without beams reports the largest double.
  if (radius > 0.0 && radius < std::numeric_limits<double>::max()) return 1.0 / radius;
  return 1.0;
}

double ZelCreateBarGraphLimits::GetRefLength() const {
  ZEL_DIAG_RETURN_IF_NULL(_volume, 0.0);
  double length = 0.0;
  SF::PolyBodyHelpers::GetCharacteristicLength(_volume->GetBoundingBox(), length);
  return length;
}

HRESULT ZelCreateBarGraphLimits::GetRadiusLimits(double& oMin, double& oMax) const {
  double thicknessMin = 0.0, thicknessMax = 0.0;
  const HRESULT hr = GetThicknessLimits(thicknessMin, thicknessMax);
  ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  oMin = 0.5 * thicknessMin;
  oMax = 0.5 * thicknessMax;
  return hr;
}

#pragma once
// Interface of the operator ZelCreateAdaptiveLatticeNBTopOper; its own operations follow the common ones.
// The lattice-model setter takes a raw model: the model belongs to the library from then
// on (one owner per model, however often it is handed over); the caller must not delete it.
#include <cstdint>
#include "ZelIPQxImplicitTopOperator.h"
#include "SFEngineTypes.h"

class ZelVolume;
class ZelMathPoint;
class ZelMathVector;
class LatticeNBModel;
enum ZelAdaptiveVariableParameterMode : int32_t;
using ZelListValZelMathPoint = ZelListVal<ZelMathPoint>;

#define ZEL_IPQX_CREATE_ADAPTIVE_LATTICE_NB_TOP_OPER_OPERATIONS(X) \
  X(FWD, void, SetVolume, (ZelVolume* iVolume), (iVolume)) \
  X(MODEL, void, SetLatticeNBModel, (LatticeNBModel* iModel), (iModel)) \
  X(FWD, void, SetRadiusMode, (ZelAdaptiveVariableParameterMode iMode), (iMode)) \
  X(FWD, void, SetRadius, (double iValue), (iValue)) \
  X(FWD, void, SetRadiusReferencePoint, (const ZelMathPoint& iPoint), (iPoint)) \
  X(FWD, void, SetRadiusReferenceDirection, (const ZelMathVector& iDirection), (iDirection)) \
  X(FWD, void, SetRadiusReferenceLeft, (const ZelMathVector& iLeft), (iLeft)) \
  X(FWD, void, SetRadiusReferenceUp, (const ZelMathVector& iUp), (iUp)) \
  X(FWD, void, SetRadiusInterpolationMode, (SF::InterpolationMode iMode), (iMode)) \
  X(FWD, void, SetRadiusByParametricValues, (const ZelRawColldouble& iValues), (iValues)) \
  X(FWD, void, SetRadiusByListOfPointsAndValues, (const ZelListValZelMathPoint& iPoints, const ZelRawColldouble& iValues), (iPoints, iValues))

class ZelIPQxCreateAdaptiveLatticeNBTopOper : public ZelIPQxImplicitTopOperator {
 public:
  ZEL_IPQX_CREATE_ADAPTIVE_LATTICE_NB_TOP_OPER_OPERATIONS(ZEL_IPQX_DECLARE_OPERATION)

 protected:
  ZelIPQxCreateAdaptiveLatticeNBTopOper();
  ~ZelIPQxCreateAdaptiveLatticeNBTopOper() override;
};

extern const GUID IID_ZelIPQxCreateAdaptiveLatticeNBTopOper;

#pragma once
// The common interface of the library's implicit operators.
#include "ZelIPQxTopOperator.h"

// Operations the operators that mesh an implicit body share (their users include
// ZelVRepType.h and SFEngineTypes.h): the accuracy and the cavities, then the results of
// the meshing.
#define ZEL_IPQX_MESHING_INPUT_OPERATIONS(X) \
  X(FWD, void, SetDiscretizationAccuracyLevel, (SF::ZelQxSFDiscretizationAccuracyLevel iLevel), (iLevel)) \
  X(FWD, void, SetCavities, (const ZelListPtrZelVolume& iCavities), (iCavities))
#define ZEL_IPQX_MESHING_RESULT_OPERATIONS(X) \
  X(FWD, SF::ZelQxSFDiscretizationAccuracyLevel, GetDiscretizationAccuracyStatus, (), ()) \
  X(FWD, double, GetDiscretizationStep, (), ()) \
  X(FWD, void, SetDecimationTolerance, (double iValue), (iValue)) \
  X(FWD, void, EnableGenusComputation, (bool iEnable), (iEnable)) \
  X(FWD, int, GetIsoSurfaceGenus, (), ())

class ZelIPQxImplicitTopOperator : public ZelIPQxTopOperator {
 public:
 protected:
  ZelIPQxImplicitTopOperator();
  ~ZelIPQxImplicitTopOperator() override;
};

extern const GUID IID_ZelIPQxImplicitTopOperator;

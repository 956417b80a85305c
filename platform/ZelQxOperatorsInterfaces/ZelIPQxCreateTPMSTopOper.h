/*
 * Declares the abstract interface of the TPMS operator, generated from one operation list. Besides
 * setters for the surface, its open faces and its cylindrical or affine transformation, it offers
 * queries for parameter limits and supported surface types.
 */
#pragma once
// Interface of the operator ZelCreateTPMSTopOper; its own operations follow the common ones.
#include <cstdint>
#include "ZelIPQxImplicitTopOperator.h"

class ZelVolume;
class ZelMathPoint;
class ZelMathVector;
class ZelMathTransformation;
// The underlying type is stated so that the enum can be used by value here without its
// enumerators.
enum ZelTPMSType : int32_t;

// The two limit queries return an HRESULT and pass both bounds back through references, so callers
// should test the result before using them. Unlike in the adaptive interface, periodicity and
// thickness are single values here.
#define ZEL_IPQX_CREATE_TPMS_TOP_OPER_OPERATIONS(X) \
  X(FWD, void, SetVolume, (ZelVolume* iVolume), (iVolume)) \
  X(FWD, void, SetTPMSType, (ZelTPMSType iType), (iType)) \
  X(FWD, void, SetPeriodicity, (double iValue), (iValue)) \
  X(FWD, void, SetArg, (int iIndex, double iValue), (iIndex, iValue)) \
  X(FWD, void, SetThickness, (double iValue), (iValue)) \
  X(FWD, void, SetSubDomain1OpenFaces, (ZelListPtrZelFace& iFaces), (iFaces)) \
  X(FWD, void, SetSubDomain2OpenFaces, (ZelListPtrZelFace& iFaces), (iFaces)) \
  X(FWD, void, SetCylindricalTransformation, (unsigned char iOn), (iOn)) \
  X(FWD, void, SetCylindricalTransformationAxisOrigin, (const ZelMathPoint& iOrigin), (iOrigin)) \
  X(FWD, void, SetCylindricalTransformationAxisOrientation, (const ZelMathVector& iOrientation), (iOrientation)) \
  X(FWD, void, SetCylindricalTransformationPeriodicity, (double iValue), (iValue)) \
  X(FWD, void, SetAffineTransformation, (unsigned char iOn), (iOn)) \
  X(FWD, void, SetAffineTransformationMatrix, (const ZelMathTransformation& iMatrix), (iMatrix)) \
  X(FWD, void, SetPatternLength, (double iValue), (iValue)) \
  X(FWD, void, SetNbOfAngularRepetitions, (int iValue), (iValue)) \
  X(FWD, HRESULT, GetPeriodicityLimits, (double& oMin, double& oMax), (oMin, oMax)) \
  X(FWD, HRESULT, GetThicknessLimits, (double& oMin, double& oMax), (oMin, oMax)) \
  X(FWD, bool, IsSupportedTPMSType, (ZelTPMSType iType), (iType)) \
  X(FWD, void, SetLimitsMode, (int iValue), (iValue))

class ZelIPQxCreateTPMSTopOper : public ZelIPQxImplicitTopOperator {
 public:
  ZEL_IPQX_CREATE_TPMS_TOP_OPER_OPERATIONS(ZEL_IPQX_DECLARE_OPERATION)

 protected:
  ZelIPQxCreateTPMSTopOper();
  // Protected, so clients cannot delete the operator through this interface.
  ~ZelIPQxCreateTPMSTopOper() override;
};

extern const GUID IID_ZelIPQxCreateTPMSTopOper;

/*
 * Declares the abstract interface through which a client configures an adaptive TPMS operator
 * before running it with the inherited operations. A single macro list describes each operation
 * once, and the class expands that list into pure virtual methods. Periodicity, thickness and the
 * second sub-domain's thickness each have a matching family of setters covering mode, constant
 * value, reference frame, interpolation and tabulated values.
 */
#pragma once
// Interface of the operator ZelCreateAdaptiveTPMSTopOper; its own operations follow the common ones.
#include <cstdint>
#include "ZelIPQxImplicitTopOperator.h"
#include "SFEngineTypes.h"

class ZelVolume;
class ZelMathPoint;
class ZelMathVector;
class ZelMathTransformation;
// The fixed int32_t underlying type lets this enum be passed by value while only declared; its
// full definition must name the same underlying type.
enum ZelTPMSType : int32_t;
enum ZelAdaptiveVariableParameterMode : int32_t;
using ZelListValZelMathPoint = ZelListVal<ZelMathPoint>;

// Each entry carries kind, return type, name, parameters and arguments. The last two are
// parenthesised so that their commas do not split the macro arguments: the SetArg entry expands to
// "virtual void SetArg (int iIndex, double iValue) = 0;". The three setter families repeat the
// same nine signatures, so two swapped entries would still compile while changing which slot each
// call reaches.
#define ZEL_IPQX_CREATE_ADAPTIVE_TPMS_TOP_OPER_OPERATIONS(X) \
  X(FWD, void, SetVolume, (ZelVolume* iVolume), (iVolume)) \
  X(FWD, void, SetTPMSType, (ZelTPMSType iType), (iType)) \
  X(FWD, void, SetArg, (int iIndex, double iValue), (iIndex, iValue)) \
  X(FWD, void, SetPeriodicityMode, (ZelAdaptiveVariableParameterMode iMode), (iMode)) \
  X(FWD, void, SetPeriodicity, (double iValue), (iValue)) \
  X(FWD, void, SetPeriodicityReferencePoint, (const ZelMathPoint& iPoint), (iPoint)) \
  X(FWD, void, SetPeriodicityReferenceDirection, (const ZelMathVector& iDirection), (iDirection)) \
  X(FWD, void, SetPeriodicityReferenceLeft, (const ZelMathVector& iLeft), (iLeft)) \
  X(FWD, void, SetPeriodicityReferenceUp, (const ZelMathVector& iUp), (iUp)) \
  X(FWD, void, SetPeriodicityInterpolationMode, (SF::InterpolationMode iMode), (iMode)) \
  X(FWD, void, SetPeriodicityByParametricValues, (const ZelRawColldouble& iValues), (iValues)) \
  X(FWD, void, SetPeriodicityByListOfPointsAndValues, (const ZelListValZelMathPoint& iPoints, const ZelRawColldouble& iValues), (iPoints, iValues)) \
  X(FWD, void, SetThicknessMode, (ZelAdaptiveVariableParameterMode iMode), (iMode)) \
  X(FWD, void, SetThickness, (double iValue), (iValue)) \
  X(FWD, void, SetThicknessReferencePoint, (const ZelMathPoint& iPoint), (iPoint)) \
  X(FWD, void, SetThicknessReferenceDirection, (const ZelMathVector& iDirection), (iDirection)) \
  X(FWD, void, SetThicknessReferenceLeft, (const ZelMathVector& iLeft), (iLeft)) \
  X(FWD, void, SetThicknessReferenceUp, (const ZelMathVector& iUp), (iUp)) \
  X(FWD, void, SetThicknessInterpolationMode, (SF::InterpolationMode iMode), (iMode)) \
  X(FWD, void, SetThicknessByParametricValues, (const ZelRawColldouble& iValues), (iValues)) \
  X(FWD, void, SetThicknessByListOfPointsAndValues, (const ZelListValZelMathPoint& iPoints, const ZelRawColldouble& iValues), (iPoints, iValues)) \
  X(FWD, void, SetThicknessModeForSubDomain2, (ZelAdaptiveVariableParameterMode iMode), (iMode)) \
  X(FWD, void, SetThicknessForSubDomain2, (double iValue), (iValue)) \
  X(FWD, void, SetThicknessReferencePointForSubDomain2, (const ZelMathPoint& iPoint), (iPoint)) \
  X(FWD, void, SetThicknessReferenceDirectionForSubDomain2, (const ZelMathVector& iDirection), (iDirection)) \
  X(FWD, void, SetThicknessReferenceLeftForSubDomain2, (const ZelMathVector& iLeft), (iLeft)) \
  X(FWD, void, SetThicknessReferenceUpForSubDomain2, (const ZelMathVector& iUp), (iUp)) \
  X(FWD, void, SetThicknessInterpolationModeForSubDomain2, (SF::InterpolationMode iMode), (iMode)) \
  X(FWD, void, SetThicknessByParametricValuesForSubDomain2, (const ZelRawColldouble& iValues), (iValues)) \
  X(FWD, void, SetThicknessByListOfPointsAndValuesForSubDomain2, (const ZelListValZelMathPoint& iPoints, const ZelRawColldouble& iValues), (iPoints, iValues)) \
  X(FWD, void, SetSubDomain1OpenFaces, (ZelListPtrZelFace& iFaces), (iFaces)) \
  X(FWD, void, SetSubDomain2OpenFaces, (ZelListPtrZelFace& iFaces), (iFaces)) \
  X(FWD, void, SetAffineTransformation, (unsigned char iOn), (iOn)) \
  X(FWD, void, SetAffineTransformationMatrix, (const ZelMathTransformation& iMatrix), (iMatrix)) \
  X(FWD, void, SetPatternLength, (double iValue), (iValue)) \
  X(FWD, void, SetPatternLengthByListOfPointsAndValues, (const ZelListValZelMathPoint& iPoints, const ZelRawColldouble& iValues), (iPoints, iValues)) \
  X(FWD, void, SetLimitsMode, (int iValue), (iValue))

class ZelIPQxCreateAdaptiveTPMSTopOper : public ZelIPQxImplicitTopOperator {
 public:
  // Only the first four macro parameters matter less the kind: the declaration uses return type,
  // name and parameters, and leaves the kind and argument list to other expansions of the same
  // list.
  ZEL_IPQX_CREATE_ADAPTIVE_TPMS_TOP_OPER_OPERATIONS(ZEL_IPQX_DECLARE_OPERATION)

 protected:
  // Protected, so only derived classes can construct the interface.
  ZelIPQxCreateAdaptiveTPMSTopOper();
  // Protected as well, so a client holding an interface pointer cannot delete it directly.
  ~ZelIPQxCreateAdaptiveTPMSTopOper() override;
};

extern const GUID IID_ZelIPQxCreateAdaptiveTPMSTopOper;

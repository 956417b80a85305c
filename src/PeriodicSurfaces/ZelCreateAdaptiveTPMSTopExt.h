#pragma once
// Extension of the adaptive TPMS operator: its parameters, validation, record and run.
//
// Debug switch "BuildExplicitBodyFromImplicitExpressionDumpPath" (this file's copy, read
// once at load): a folder that receives the sub-domain bodies of a heat-exchanger run as
// "subDomain1Body.poly" and "subDomain2Body.poly".
#include <functional>
#include <memory>
#include <string>
#include "SFEngineTypes.h"
#include "ZelCreateAdaptiveTPMSTopOperImpl.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLists.h"
#include "ZelMathPoint.h"
#include "ZelMathTransformation.h"
#include "ZelMathVector.h"
#include "ZelNoxMemoryPool.h"
#include "ZelPeriodicSurfaceTopExt.h"
#include "ZelQxScalarGrid.h"
#include "ZelTPMSType.h"
#include "ZelUnicodeString.h"

class ZelVolume;
class ZelCreateTPMSLimits;
class ZelTolerance;
namespace SF {
class SFSWContext;
}

// The setters of one adaptive parameter Name<Suffix>: mode, value, reference frame,
// interpolation mode and samples.
#define ZEL_ADAPTIVE_PARAMETER_SETTERS(Name, Suffix)                                          \
  virtual void Set##Name##Mode##Suffix(ZelAdaptiveVariableParameterMode iMode);               \
  virtual void Set##Name##Suffix(double iValue);                                              \
  virtual void Set##Name##ReferencePoint##Suffix(const ZelMathPoint& iPoint);                 \
  virtual void Set##Name##ReferenceDirection##Suffix(const ZelMathVector& iDirection);        \
  virtual void Set##Name##ReferenceLeft##Suffix(const ZelMathVector& iLeft);                  \
  virtual void Set##Name##ReferenceUp##Suffix(const ZelMathVector& iUp);                      \
  virtual void Set##Name##InterpolationMode##Suffix(SF::InterpolationMode iMode);             \
  virtual void Set##Name##ByParametricValues##Suffix(const ZelRawColldouble& iValues);        \
  virtual void Set##Name##ByListOfPointsAndValues##Suffix(const ZelListValZelMathPoint& iPoints, \
                                                          const ZelRawColldouble& iValues);

class ZelCreateAdaptiveTPMSTopExt : public ZelPeriodicSurfaceTopExt {
  ZEL_DECLARE_POOLED_CLASS(ZelCreateAdaptiveTPMSTopExt)
 public:
  ZelCreateAdaptiveTPMSTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelCreateAdaptiveTPMSTopExt() override;

  // IsRecordableExt: Level 1; version RecordVersion(); a new replay stream factory.
  ZEL_DECLARE_EXTENSION_OVERRIDES

  ZEL_ADAPTIVE_PARAMETER_SETTERS(Periodicity, )
  ZEL_ADAPTIVE_PARAMETER_SETTERS(Thickness, )
  ZEL_ADAPTIVE_PARAMETER_SETTERS(Thickness, ForSubDomain2)
  virtual void SetAffineTransformation(unsigned char iOn);
  virtual void SetAffineTransformationMatrix(const ZelMathTransformation& iMatrix);
  virtual void SetPatternLength(double iLength);
  virtual void SetPatternLengthByListOfPointsAndValues(const ZelListValZelMathPoint& iPoints, const ZelRawColldouble& iLengths);

  // Record versions: 1 without the second sub-domain's thickness, 2 with it, 3 adds the
  // limits mode and the sample points. The running platform writes 3 when it defines
  // 2025Fall at level 1726 or above, else 1.
  static short RecordVersion();
  static constexpr short kNewestRecordVersion = 3;
  // The record of a given version (base record included).
  void WriteRecord(ZelNoxStream& ioStream, short iVersion);

  // Read access for tests.
  struct Parameter {
    ZelAdaptiveVariableParameterMode mode = ZelAdaptiveVariableParameterModeUndefined;
    double value = 0.0;
    ZelMathPoint referencePoint;
    ZelMathVector referenceDirection;
    ZelMathVector referenceLeft;
    ZelMathVector referenceUp;
    SF::InterpolationMode interpolationMode = SF::InterpolationNotSet;
    ZelRawColldouble parametricValues;
    ZelListValZelMathPoint points;
    ZelRawColldouble values;
  };
  const Parameter& GetPeriodicityParameter() const { return _periodicityP; }
  const Parameter& GetThicknessParameter() const { return _thicknessP; }
  const Parameter& GetThicknessParameterForSubDomain2() const { return _thicknessSD2P; }
  unsigned char GetAffineTransformation() const { return _affineTransformation; }
  const ZelMathTransformation& GetAffineTransformationMatrix() const { return _affineTransformationMatrix; }

  // Test hook: reads the dump-folder switch again, as at load.
  static void ReloadSwitchesForTest();

  // 0 when min <= value <= max; else E_FAIL with error 9321 stored. A value or bound
  // that is not a number is out of range.
  // Error 9326 in _pendingError: (parameter, state, field) or (parameter, state, count).
  void MakeParameterNotDefinedError(const ZelUnicodeString& iParameter, const ZelUnicodeString& iState,
                                    const ZelUnicodeString& iField);
  void MakeParameterNotDefinedError(const ZelUnicodeString& iParameter, const ZelUnicodeString& iState, int iCount);

 public:
  // Names and console texts of one adaptive parameter's checks.
  struct Texts;

 private:
  // Checks of a variable parameter and its grid; 0 or the run's failure code.
  // The admissible ranges and the sample grids the checks leave for the surface.
  struct Ranges {
    double pMin = 0.0, pMax = 0.0, tMin = 0.0, tMax = 0.0;
  };
  struct Grids {
    std::shared_ptr<ZelQxScalarGrid::Grid> thickness, thicknessSD2, periodicity;
  };
  // Steps of the run, each 0 or the run's failure code after its line and stored error.
  int CheckPattern(ZelCreateTPMSLimits& ioLimits);
  int CheckThickness(ZelCreateTPMSLimits& ioLimits, const ZelTolerance& iTolerance, Ranges& ioRanges, Grids& ioGrids);
  int CheckPeriodicity(ZelCreateTPMSLimits& ioLimits, const ZelTolerance& iTolerance, Ranges& ioRanges,
                       Grids& ioGrids);
  int CheckOpenFaces();
  // The checks of one parameter by its mode: an undefined mode fails with error 9326
  // naming iName; a uniform one fails when iUniform's status is not 0, after its line; a
  // variable one is the step iVariable.
  int CheckByMode(ZelAdaptiveVariableParameterMode iMode, const char* iName, const std::function<HRESULT()>& iUniform,
                  const std::function<int()>& iVariable);
  int CreateSurface(const SubDomains& iSubDomains, const Ranges& iRanges, const Grids& iGrids,
                    SurfaceTarget& ioTarget);
  int ValidateVariable(Parameter& ioParameter, const Texts& iTexts, const ZelTolerance& iTolerance,
                       std::shared_ptr<ZelQxScalarGrid::Grid>& oGrid);
  // 0, or the run's code after its line.
  int BuildExpression(const SF::SFSWContext& iContext, ZelBody* iSubDomain1, ZelBody* iSubDomain2, double iPMin,
                      double iPMax, double iTMin, double iTMax, std::string& oExpression);

  Parameter _periodicityP;
  Parameter _thicknessP;
  Parameter _thicknessSD2P;
  unsigned char _affineTransformation = 0;
  ZelMathTransformation _affineTransformationMatrix;
};

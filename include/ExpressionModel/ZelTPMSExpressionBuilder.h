#pragma once
// Fields of the triply periodic minimal surfaces, made in a wrapped
// ZelImplicitExpressionBuilder: the nodal approximation of each surface with the
// coordinates scaled by the periodicity p (one period is 2 pi / p long). The level set
// 0 is the surface. Every handle returned is a handle of the wrapped builder.
//
// The debug switch "FORCE_TPMS_TYPE" (an integer, read once at load and only when
// debugging is available) replaces the type of every BuildNodeHandle call when it is
// non-zero.
#include <string>
#include "ExportedByQxScalarFieldsOperators.h"
#include "SFContextedObject.h"
#include "SFExpressionNodeHandle.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitExpressionBuilder.h"
#include "ZelTPMSType.h"

class ExportedByQxScalarFieldsOperators ZelTPMSExpressionBuilder : public SF::SFContextedObject {
 public:
  // iBuilder is borrowed and must outlive this object.
  explicit ZelTPMSExpressionBuilder(ZelImplicitExpressionBuilder& iBuilder);
  ZelTPMSExpressionBuilder(const ZelTPMSExpressionBuilder& iOther);
  ZelTPMSExpressionBuilder& operator=(const ZelTPMSExpressionBuilder&) = delete;
  virtual ~ZelTPMSExpressionBuilder();

  // The field of a type with a periodicity node of the wrapped builder (a constant, a
  // parameter, a varying parameter...). Types 0 and 1 are the gyroid, 8 the constant
  // 0.001; any other type gives the empty handle after "Unsupported ZelTPMSType.".
  SF::SFExpressionNodeHandle BuildNodeHandle(ZelTPMSType iType, const SF::SFExpressionNodeHandle& iPeriodicity);
  // The same with the periodicity as the parameter "periodicityParam" (the surfaces at
  // the doubled frequency also get "periodicityx2Param" = 2 iPeriodicity); type 8
  // makes no parameter.
  SF::SFExpressionNodeHandle BuildNodeHandle(ZelTPMSType iType, double iPeriodicity);
  // Makes the field the wrapped builder's root and prints it: the builder's status.
  HRESULT Build(ZelTPMSType iType, const SF::SFExpressionNodeHandle& iPeriodicity, std::string& oExpression);

  SF::SFExpressionNodeHandle Gyroid(const SF::SFExpressionNodeHandle& iPeriodicity);
  SF::SFExpressionNodeHandle Gyroid(double iPeriodicity);
  SF::SFExpressionNodeHandle Neovius(const SF::SFExpressionNodeHandle& iPeriodicity);
  SF::SFExpressionNodeHandle Neovius(double iPeriodicity);
  SF::SFExpressionNodeHandle Lidinoid(const SF::SFExpressionNodeHandle& iPeriodicity);
  SF::SFExpressionNodeHandle Lidinoid(double iPeriodicity);
  SF::SFExpressionNodeHandle IWP(const SF::SFExpressionNodeHandle& iPeriodicity);
  SF::SFExpressionNodeHandle IWP(double iPeriodicity);
  SF::SFExpressionNodeHandle FisherKochS(const SF::SFExpressionNodeHandle& iPeriodicity);
  SF::SFExpressionNodeHandle FisherKochS(double iPeriodicity);
  SF::SFExpressionNodeHandle Diamond(const SF::SFExpressionNodeHandle& iPeriodicity);
  SF::SFExpressionNodeHandle Diamond(double iPeriodicity);
  SF::SFExpressionNodeHandle SchwarzP(const SF::SFExpressionNodeHandle& iPeriodicity);
  SF::SFExpressionNodeHandle SchwarzP(double iPeriodicity);
  // The constant 0.001: positive everywhere, no material.
  SF::SFExpressionNodeHandle Empty();

  // Test hook: reads "FORCE_TPMS_TYPE" again, as at load.
  static void ReloadSwitchesForTest();

 private:
  // The surfaces at the doubled frequency, with q the doubled periodicity node; the IWP
  // also takes its factor 2 (in the handle form the constant of q = 2 p as well).
  SF::SFExpressionNodeHandle LidinoidWith(const SF::SFExpressionNodeHandle& iP, const SF::SFExpressionNodeHandle& iQ);
  SF::SFExpressionNodeHandle IWPWith(const SF::SFExpressionNodeHandle& iP, const SF::SFExpressionNodeHandle& iQ,
                                     const SF::SFExpressionNodeHandle& iTwo);
  SF::SFExpressionNodeHandle FisherKochSWith(const SF::SFExpressionNodeHandle& iP,
                                             const SF::SFExpressionNodeHandle& iQ);
  SF::SFExpressionNodeHandle PeriodicityParameter(double iPeriodicity);
  SF::SFExpressionNodeHandle DoubledPeriodicityParameter(double iPeriodicity);

  ZelImplicitExpressionBuilder& _builder;
  std::string _periodicityParamName;
  std::string _periodicityx2ParamName;
};

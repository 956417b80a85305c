#include "ZelImplicitTopOperator.h"
#include "NoxTkCompatCtx.h"
#include "ZelDiagnostics.h"
#include "ZelError.h"
#include "ZelImplicitOperTopExt.h"

ZEL_DEFINE_METACLASS(ZelImplicitTopOperator, ZelTopOperator::StaticMetaClass())

ZelImplicitTopOperator::ZelImplicitTopOperator(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                               ZelImplicitOperTopExt& iExtension)
    : ZelTopOperator(iFactory, iTopData, 1, iExtension), _extension(&iExtension) {}

ZelImplicitTopOperator::~ZelImplicitTopOperator() = default;

const ZelString* ZelImplicitTopOperator::GetOperatorId() {
  if (const ZelString* id = GetOperatorIdOverride()) return id;
  return _extension->GetOperatorId();
}

void ZelImplicitTopOperator::RequireDefinitionOfInputAndOutputObjects() {
  _extension->RequireDefinitionOfInputAndOutputObjects();
}

int ZelImplicitTopOperator::RunOperator() {
  _extension->PreRun();
  int code = _extension->RunOperator();
  _extension->PostRun();
  if (code == 0) {
    code = _extension->FinalizeOutputResult();
    if (code == 0) return 0;
  }
  _extension->FinalizeOutputError();
  return code;
}

int ZelImplicitTopOperator::RunAndGetResult(ZelBody*& oBody, ZelError*& oError, ZelBodyFreezeMode iFreezeMode,
                                            unsigned char) {
  oBody = nullptr;
  oError = nullptr;
  int result = 1;
  NoxTkCompatCtx scope;
  try {
    SetFreezeMode(iFreezeMode);
    if (Run() != 0) {
      oError = _extension->CatchOutputError();
      result = oError ? E_FAIL : 1;
    } else {
      oBody = GetResult();
      result = oBody ? 0 : 1;
    }
  } catch (ZelError* error) {
    oError = error;
    result = E_FAIL;
  }
  return result;
}

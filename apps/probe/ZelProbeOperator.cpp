/*
 * Implements an operator whose outcome is dictated by its caller instead of computed. SetBehaviour
 * passes the wanted outcome through the operator to its extension, and RunOperator then acts it
 * out, so it has to be set before the run it should affect.
 */
#include "ZelProbeOperator.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelNoxOutput.h"
#include "ZelTopOpInError.h"
#include "ZelTopTools.h"

namespace {
const ZelString kProbeId("ZelProbe");
}

ZEL_DEFINE_OPERATOR_CLASSES(Probe)
ZEL_DEFINE_BODY_OPERATOR_CREATORS(Probe)
ZEL_DEFINE_POOLED_CLASS(ZelProbeTopExt)

const ZelString* ZelProbeTopOperImpl::GetDefaultOperatorId() { return &kProbeId; }
void ZelProbeTopOperImpl::SetBehaviour(const ZelProbeBehaviour& iBehaviour) { Ext()->SetBehaviour(iBehaviour); }

ZelProbeTopExt::ZelProbeTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iBody)
    : ZelImplicitOperTopExt(iFactory, iTopData), _inputBody(iBody) {}

ZelProbeTopExt::~ZelProbeTopExt() { ZelImplicitOperTopExt::Clear(); }

const ZelString* ZelProbeTopExt::GetOperatorId() { return &kProbeId; }

// Result, pending error and return code are independent, so a caller can combine them freely, for
// instance a result body with a failing code. Clear comes first to drop what an earlier run left,
// while the run count keeps growing.
int ZelProbeTopExt::RunOperator() {
  Clear();
  ++_runs;
  if (_behaviour.makeResult) {
    ZelBody* result = ZelTopTools::CreateBodyWithTheSameTypeOf(_inputBody, _factory, 1);
    // The result receives the input's own domain pointers; a null result skips the loop.
    for (int d = 0; result && d < _inputBody->GetNumberOfDomains(); ++d) result->AddDomain(_inputBody->GetDomain(d));
    SetResult(result);
  }
  if (_behaviour.storeError)
    SetPendingError(new ZelTopOpInError("QxSFInParameterOutOfRange_ERR_9321", "QxScalarFieldsOperators"));
  return _behaviour.code;
}

// Returning null with zero level and version offers no replay record for this operator.
ZelExtNoxReplay* ZelProbeTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  oLevel = 0;
  oVersion = 0;
  return nullptr;
}

void ZelProbeTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelProbe", "ZelProbeTopExt::Dump");
  ioOut << "  * Input Body  = " << BodyLabel(_inputBody) << "\n";
}

void ZelProbeTopExt::WriteInputExt(ZelNoxStream& ioStream) { ZelExtGeoOperator::WriteInputExt(ioStream); }

void ZelProbeTopExt::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(_inputBody, 33);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

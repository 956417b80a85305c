#include "ZelNoxOperator.h"
#include "ZelExtGeoOperator.h"

ZEL_DEFINE_METACLASS(ZelNoxOperator, ZelNoxVirtual::StaticMetaClass())

ZelNoxOperator::ZelNoxOperator(ZelGeoFactory& iFactory, ZelExtGeoOperator* iExtension)
    : _factory(iFactory), _extension(iExtension) {
  if (_extension) _extension->SetOperator(this);
}

ZelNoxOperator::~ZelNoxOperator() { delete _extension; }

int ZelNoxOperator::Run() {
  if (_extension) _extension->ClearInputDeclarations();
  DefineInputs();
  _resultStatus = RunOperator();
  return _resultStatus;
}

const ZelString* ZelNoxOperator::GetOperatorId() {
  if (_operatorId) return &*_operatorId;
  return _extension ? _extension->GetOperatorId() : nullptr;
}

void ZelNoxOperator::SetWarningMode(int iMode) {
  if (_extension) _extension->SetWarningMode(iMode);
}

int ZelNoxOperator::GetWarningMode() const { return _extension ? _extension->GetWarningMode() : 0; }

const ZelNoxDiagnosis* ZelNoxOperator::GetWarning(int iIndex) const {
  if (!_extension || iIndex < 0 || static_cast<size_t>(iIndex) >= _extension->GetWarnings().size()) return nullptr;
  return _extension->GetWarnings()[static_cast<size_t>(iIndex)].get();
}

void ZelNoxOperator::AppendWarning(ZelNoxDiagnosis* iWarning) {
  if (_extension)
    _extension->AppendWarning(iWarning);
  else
    delete iWarning;
}

void ZelNoxOperator::RemoveAllWarning() {
  if (_extension) _extension->RemoveAllWarnings();
}

void ZelNoxOperator::DumpObjects(ZelNoxOutput& ioOut) {
  if (_extension) _extension->Dump(ioOut);
}

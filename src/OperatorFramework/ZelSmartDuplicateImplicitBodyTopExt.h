#pragma once
// Extension of the smart duplicate operator: its input and its run.
#include "ZelImplicitRunTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelNoxMemoryPool.h"

class ZelSmartDuplicateImplicitBodyTopExt : public ZelImplicitRunTopExt {
  ZEL_DECLARE_POOLED_CLASS(ZelSmartDuplicateImplicitBodyTopExt)
 public:
  ZelSmartDuplicateImplicitBodyTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelSmartDuplicateImplicitBodyTopExt() override;

  const ZelString* GetOperatorId() override;
  int RunOperator() override;
  // Level 1, version 1, and a new replay stream factory (null when its pool gives nothing).
  ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) override;
  void Dump(ZelNoxOutput& ioOut) override;
  // The base record only.
  void WriteInputExt(ZelNoxStream& ioStream) override;
  void RequireDefinitionOfInputAndOutputObjects() override;
  ZEL_EXTENSION_RESULT_ACCESS

  ZelBody* GetInputBody() const { return _inputBody; }

 private:
  ZelBody* _inputBody;
};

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

  // IsRecordableExt: level 1, version 1, and a new replay stream factory (null when its
  // pool gives nothing).
  // WriteInputExt: The base record only.
  ZEL_DECLARE_EXTENSION_OVERRIDES
  void RequireDefinitionOfInputAndOutputObjects() override;

  ZelBody* GetInputBody() const { return _inputBody; }

 private:
  ZelBody* _inputBody;
};

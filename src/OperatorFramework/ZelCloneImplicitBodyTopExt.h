#pragma once
// Extension of the clone operator: its input and its run.
#include "ZelImplicitRunTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelNoxMemoryPool.h"

class ZelCloneImplicitBodyTopExt : public ZelImplicitRunTopExt {
  ZEL_DECLARE_POOLED_CLASS(ZelCloneImplicitBodyTopExt)
 public:
  ZelCloneImplicitBodyTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelCloneImplicitBodyTopExt() override;

  // IsRecordableExt: level 1, version 1, and a new replay stream factory (null when its
  // pool gives nothing).
  // WriteInputExt: The base record, then an empty stream header of version 1 and name "".
  ZEL_DECLARE_EXTENSION_OVERRIDES
  void RequireDefinitionOfInputAndOutputObjects() override;

  ZelBody* GetInputBody() const { return _inputBody; }

 private:
  ZelBody* _inputBody;
};

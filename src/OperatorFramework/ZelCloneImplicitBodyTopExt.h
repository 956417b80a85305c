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

  const ZelString* GetOperatorId() override;
  int RunOperator() override;
  // Level 1, version 1, and a new replay stream factory (null when its pool gives nothing).
  ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) override;
  void Dump(ZelNoxOutput& ioOut) override;
  // The base record, then an empty stream header of version 1 and name "".
  void WriteInputExt(ZelNoxStream& ioStream) override;
  void RequireDefinitionOfInputAndOutputObjects() override;
  ZEL_EXTENSION_RESULT_ACCESS

  ZelBody* GetInputBody() const { return _inputBody; }

 private:
  ZelBody* _inputBody;
};

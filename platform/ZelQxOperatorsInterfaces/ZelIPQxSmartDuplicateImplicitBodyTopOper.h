#pragma once
// Interface of the operator ZelSmartDuplicateImplicitBodyTopOper; its own operations follow the common ones.
#include "ZelIPQxImplicitTopOperator.h"

class ZelIPQxSmartDuplicateImplicitBodyTopOper : public ZelIPQxImplicitTopOperator {
 public:
 protected:
  ZelIPQxSmartDuplicateImplicitBodyTopOper();
  ~ZelIPQxSmartDuplicateImplicitBodyTopOper() override;
};

extern const GUID IID_ZelIPQxSmartDuplicateImplicitBodyTopOper;

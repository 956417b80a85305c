#pragma once
// Interface of the operator ZelCloneImplicitBodyTopOper; its own operations follow the common ones.
#include "ZelIPQxImplicitTopOperator.h"

class ZelIPQxCloneImplicitBodyTopOper : public ZelIPQxImplicitTopOperator {
 public:
 protected:
  ZelIPQxCloneImplicitBodyTopOper();
  ~ZelIPQxCloneImplicitBodyTopOper() override;
};

extern const GUID IID_ZelIPQxCloneImplicitBodyTopOper;

#pragma once
// Interface of the operator ZelSmartImplicitBodyFusionTopOper; its own operations follow the common ones.
#include "ZelIPQxImplicitTopOperator.h"

class ZelIPQxSmartImplicitBodyFusionTopOper : public ZelIPQxImplicitTopOperator {
 public:
 protected:
  ZelIPQxSmartImplicitBodyFusionTopOper();
  ~ZelIPQxSmartImplicitBodyFusionTopOper() override;
};

extern const GUID IID_ZelIPQxSmartImplicitBodyFusionTopOper;

#pragma once
// The common interface of the library's implicit operators.
#include "ZelIPQxTopOperator.h"

class ZelIPQxImplicitTopOperator : public ZelIPQxTopOperator {
 public:
 protected:
  ZelIPQxImplicitTopOperator();
  ~ZelIPQxImplicitTopOperator() override;
};

extern const GUID IID_ZelIPQxImplicitTopOperator;

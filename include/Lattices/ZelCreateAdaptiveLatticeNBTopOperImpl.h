#pragma once
// The adaptive LatticeNB operator's implementation.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelString.h"

class ExportedByQxScalarFieldsOperators ZelCreateAdaptiveLatticeNBTopOperImpl {
 public:
  // The operator's static id "ZelCreateAdaptiveLatticeNB" (built when the library is loaded); never null.
  static const ZelString* GetDefaultOperatorId();
};

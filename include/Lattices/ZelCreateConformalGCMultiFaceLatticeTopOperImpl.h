#pragma once
// The conformal GC multi-face lattice operator's implementation.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelString.h"

class ExportedByQxScalarFieldsOperators ZelCreateConformalGCMultiFaceLatticeTopOperImpl {
 public:
  // The operator's static id "ZelCreateConformalGCMultiFaceLattice" (built when the library is loaded); never null.
  static const ZelString* GetDefaultOperatorId();
};

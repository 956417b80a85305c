#pragma once
// The conformal lattice operator's implementation.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelString.h"

class ExportedByQxScalarFieldsOperators ZelCreateConformalLatticeTopOperImpl {
 public:
  // The operator's static id "ZelCreateConformalLattice" (built when the library is loaded); never null.
  static const ZelString* GetDefaultOperatorId();
};

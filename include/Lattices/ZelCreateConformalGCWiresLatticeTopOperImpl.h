#pragma once
// The conformal GC wires lattice operator's implementation.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelString.h"

class ExportedByQxScalarFieldsOperators ZelCreateConformalGCWiresLatticeTopOperImpl {
 public:
  // The operator's static id "ZelCreateConformalGCWiresLattice" (built when the library is loaded); never null.
  static const ZelString* GetDefaultOperatorId();
};

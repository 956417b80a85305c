#pragma once
// The conformal GC radial-wires lattice operator's implementation.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelString.h"

class ExportedByQxScalarFieldsOperators ZelCreateConformalGCRadialWiresLatticeTopOperImpl {
 public:
  // The operator's static id "ZelCreateConformalGCRadialWiresLattice" (built when the library is loaded); never null.
  static const ZelString* GetDefaultOperatorId();
};

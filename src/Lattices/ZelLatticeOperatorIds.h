#pragma once
// The identifiers of the seven lattice operators and the environment switches their
// runs read, all built once when the library is loaded, in the order of the table in
// ZelLatticeOperatorIds.cpp (each operator's id, then its switches).
//
// A switch is "always" (read with ZelGetEnv in every build) or "debug" (read only when
// ZelNoxDebugAvailable() says so, else unset). Only the presence of a switch counts: a
// switch set to an empty text is set.
#include <string>
#include "ZelString.h"

class ZelLatticeOperatorIds {
 public:
  enum Operator {
    AdaptiveLatticeNB,              // "ZelCreateAdaptiveLatticeNB"
    ConformalGCLattice,             // "ZelCreateConformalGCLattice"
    ConformalGCMultiFaceLattice,    // "ZelCreateConformalGCMultiFaceLattice"
    ConformalGCRadialWiresLattice,  // "ZelCreateConformalGCRadialWiresLattice"
    ConformalGCWiresLattice,        // "ZelCreateConformalGCWiresLattice"
    ConformalLattice,               // "ZelCreateConformalLattice"
    LatticeNB,                      // "ZelCreateLatticeNB"
    OperatorCount
  };
  enum Switch {
    AdaptiveLatticeNBDumpPath,              // "BuildExplicitFromAdaptiveLatticeNBDumpPath", always
    ConformalGCLatticeDumpPath,             // "CreateConformalGCLatticeTopExtDumpPath", debug
    ConformalGCMultiFaceLatticeDumpPath,    // "CreateConformalGCMultiFaceLatticeTopExtDumpPath", debug
    ConformalGCRadialWiresLatticeDumpPath,  // "CreateConformalGCRadialWiresLatticeTopExtDumpPath", debug
    BGCavityIntersectionCheck,              // "ActivateBGCavityIntersectionCheck", always
    ConformalGCWiresLatticeDumpPath,        // "CreateConformalGCWiresLatticeTopExtDumpPath", debug
    ConformalLatticeDumpPath,               // "ConformalLatticeDumpPath", debug
    SwitchCount
  };

  // The operator's id; the same address for the life of the library.
  static const ZelString* Id(Operator iOperator);
  // The switch's value as read at load; null when it is not set (or, for a debug
  // switch, when debugging is not available).
  static const char* Value(Switch iSwitch);
  static bool IsSet(Switch iSwitch) { return Value(iSwitch) != nullptr; }
  static const char* Name(Switch iSwitch);
  static bool IsDebugSwitch(Switch iSwitch);
  // The path of a dump file: the folder the switch names, "/", iFileName. Empty when
  // the switch is not set.
  static std::string DumpPath(Switch iSwitch, const std::string& iFileName);

  // Test hook: reads every switch again, as at load.
  static void ReloadSwitchesForTest();
};

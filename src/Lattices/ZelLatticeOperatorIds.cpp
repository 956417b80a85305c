/*
 * Holds the operator ids and a snapshot of the environment switches, both reached by using an enum
 * value as an array index. The tables must therefore keep the order of their enums. The snapshot
 * is taken during static initialization, and later queries read it without going back to the
 * environment.
 */
#include "ZelLatticeOperatorIds.h"
#include <array>
#include <optional>
#include "ZelGetEnv.h"
#include "ZelMathDebug.h"

namespace {

struct SwitchRow {
  const char* name;
  bool debug;
};

// Built in this order at load: the ids first in their table order, then the switches.
const std::array<ZelString, ZelLatticeOperatorIds::OperatorCount> kIds = {
    ZelString("ZelCreateAdaptiveLatticeNB"),
    ZelString("ZelCreateConformalGCLattice"),
    ZelString("ZelCreateConformalGCMultiFaceLattice"),
    ZelString("ZelCreateConformalGCRadialWiresLattice"),
    ZelString("ZelCreateConformalGCWiresLattice"),
    ZelString("ZelCreateConformalLattice"),
    ZelString("ZelCreateLatticeNB"),
};

// Row order must follow the Switch enum: BGCavityIntersectionCheck has value 4 and so selects the
// fifth row. A missing row would still compile, leaving a null name at the end.
constexpr std::array<SwitchRow, ZelLatticeOperatorIds::SwitchCount> kSwitches = {{
    {"BuildExplicitFromAdaptiveLatticeNBDumpPath", false},
    {"CreateConformalGCLatticeTopExtDumpPath", true},
    {"CreateConformalGCMultiFaceLatticeTopExtDumpPath", true},
    {"CreateConformalGCRadialWiresLatticeTopExtDumpPath", true},
    {"ActivateBGCavityIntersectionCheck", false},
    {"CreateConformalGCWiresLatticeTopExtDumpPath", true},
    {"ConformalLatticeDumpPath", true},
}};

using Values = std::array<std::optional<std::string>, ZelLatticeOperatorIds::SwitchCount>;

// The texts are copied: a later change of the environment must not move them.
Values ReadSwitches() {
  Values values;
  for (size_t i = 0; i < kSwitches.size(); ++i) {
    // A debug switch skipped here keeps an empty optional, so it looks the same as one that is not
    // set.
    if (kSwitches[i].debug && !ZelNoxDebugAvailable()) continue;
    if (const char* text = ZelGetEnv(kSwitches[i].name)) values[i] = std::string(text);
  }
  return values;
}

Values sValues = ReadSwitches();

}  // namespace

// An out-of-range value such as OperatorCount, which is 7 for seven ids, makes at() throw
// std::out_of_range.
const ZelString* ZelLatticeOperatorIds::Id(Operator iOperator) { return &kIds.at(static_cast<size_t>(iOperator)); }

const char* ZelLatticeOperatorIds::Value(Switch iSwitch) {
  const auto& value = sValues.at(static_cast<size_t>(iSwitch));
  // The pointer refers to text inside the snapshot, so it must not be kept across
  // ReloadSwitchesForTest.
  return value ? value->c_str() : nullptr;
}

const char* ZelLatticeOperatorIds::Name(Switch iSwitch) { return kSwitches.at(static_cast<size_t>(iSwitch)).name; }

bool ZelLatticeOperatorIds::IsDebugSwitch(Switch iSwitch) { return kSwitches.at(static_cast<size_t>(iSwitch)).debug; }

std::string ZelLatticeOperatorIds::DumpPath(Switch iSwitch, const std::string& iFileName) {
  const char* folder = Value(iSwitch);
  if (!folder) return {};
  // With the folder "out" and the file name "bars.txt" this gives "out/bars.txt"; the folder is
  // neither created nor checked.
  return std::string(folder) + "/" + iFileName;
}

void ZelLatticeOperatorIds::ReloadSwitchesForTest() { sValues = ReadSwitches(); }

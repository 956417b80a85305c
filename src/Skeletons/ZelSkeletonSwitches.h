#pragma once
// Environment switches of the skeleton chain, read once when the library is loaded:
// the debug ones only when the platform reports debugging available (else empty or 0),
// the others in every build. Dump files go into a dump folder as folder + "/" + name.
#include <string>

class ZelSkeletonSwitches {
 public:
  // Debug: dump folders of the stages, and the gradient variant of the elevation mesh.
  static const std::string& Extract2DBoundariesDumpPath();
  static const std::string& Build2DDistanceMapFromBoundariesDumpPath();
  static int ActivateSDFwithGradient();
  static const std::string& Build2DSkeletonFromDistanceMapAsElevationDumpPath();
  // Every build: the integer at the start of "CleanupModeForBranchesOverValleysFromEnv"
  // (leading blanks and a sign allowed, 0 for text that does not start with a number),
  // 1 when the variable is unset.
  static int CleanupModeForBranchesOverValleys();

  // The operator's switches. Debug: the four parameter overrides (texts; empty when
  // unset) and the operator's dump folder; every build: the valley-branch cleanup text,
  // converted at each run.
  static const std::string& RegularizationTreshold();
  static const std::string& DiscretizationStep();
  static const std::string& SimplifierAndSmootherMode();
  static int SkeletonBuilderModeAsStringFromEnv();
  static const std::string& Extract2DSkeletonDumpPath();
  static const std::string& CleanupModeForBranchesGoingIntoValleys();

  // The path of a dump file in a folder.
  static std::string DumpPath(const std::string& iFolder, const std::string& iName) { return iFolder + "/" + iName; }
  // Test hook: reads every switch again.
  static void ReloadForTest();
};

#include "ZelSkeletonSwitches.h"
#include <cstdlib>
#include "ZelGetEnv.h"
#include "ZelMathDebug.h"

namespace {

struct Values {
  std::string boundariesDump;
  std::string distanceMapDump;
  int sdfWithGradient = 0;
  std::string skeletonDump;
  int cleanupOverValleys = 1;
  std::string threshold, step, smootherMode, operatorDump, cleanupIntoValleys;
  int builderMode = 0;
};

int LeadingInteger(const char* iText) { return iText ? std::atoi(iText) : 1; }

Values Read() {
  Values v;
  v.boundariesDump = ZelMathDebug::GetEnvText("Extract2DBoundariesDumpPath");
  v.distanceMapDump = ZelMathDebug::GetEnvText("Build2DDistanceMapFromBoundariesDumpPath");
  v.sdfWithGradient = ZelMathDebug::GetEnvInt("ActivateSDFwithGradient");
  v.skeletonDump = ZelMathDebug::GetEnvText("Build2DSkeletonFromDistanceMapAsElevationDumpPath");
  v.cleanupOverValleys = LeadingInteger(ZelGetEnv("CleanupModeForBranchesOverValleysFromEnv"));
  v.threshold = ZelMathDebug::GetEnvText("RegularizationTreshold");
  v.step = ZelMathDebug::GetEnvText("DiscretizationStep");
  v.smootherMode = ZelMathDebug::GetEnvText("SimplifierAndSmootherMode");
  v.builderMode = ZelMathDebug::GetEnvInt("SkeletonBuilderModeAsStringFromEnv");
  v.operatorDump = ZelMathDebug::GetEnvText("Extract2DSkeletonDumpPath");
  v.cleanupIntoValleys = ZelGetEnvText("CleanupModeForBranchesGoingIntoValleys");
  return v;
}

Values& Current() {
  static Values sValues = Read();
  return sValues;
}

// Read at load, as every file static of the library.
[[maybe_unused]] const Values& sLoaded = Current();

}  // namespace

const std::string& ZelSkeletonSwitches::Extract2DBoundariesDumpPath() { return Current().boundariesDump; }
const std::string& ZelSkeletonSwitches::Build2DDistanceMapFromBoundariesDumpPath() { return Current().distanceMapDump; }
int ZelSkeletonSwitches::ActivateSDFwithGradient() { return Current().sdfWithGradient; }
const std::string& ZelSkeletonSwitches::Build2DSkeletonFromDistanceMapAsElevationDumpPath() {
  return Current().skeletonDump;
}
int ZelSkeletonSwitches::CleanupModeForBranchesOverValleys() { return Current().cleanupOverValleys; }
const std::string& ZelSkeletonSwitches::RegularizationTreshold() { return Current().threshold; }
const std::string& ZelSkeletonSwitches::DiscretizationStep() { return Current().step; }
const std::string& ZelSkeletonSwitches::SimplifierAndSmootherMode() { return Current().smootherMode; }
int ZelSkeletonSwitches::SkeletonBuilderModeAsStringFromEnv() { return Current().builderMode; }
const std::string& ZelSkeletonSwitches::Extract2DSkeletonDumpPath() { return Current().operatorDump; }
const std::string& ZelSkeletonSwitches::CleanupModeForBranchesGoingIntoValleys() { return Current().cleanupIntoValleys; }
void ZelSkeletonSwitches::ReloadForTest() { Current() = Read(); }

/*
 * Checks that each listed operator hands out one fixed id string, and how the environment switches
 * are read and cached. The switch tests work on process-wide state: they write environment
 * variables and the debug override, then call ReloadSwitchesForTest, since a change does not show
 * until the switches are read again. The fixture's teardown undoes both and reloads once more, so
 * that no setting reaches the next test.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "ZelCreateAdaptiveLatticeNBTopOperImpl.h"
#include "ZelCreateConformalGCLatticeTopOperImpl.h"
#include "ZelCreateConformalGCMultiFaceLatticeTopOperImpl.h"
#include "ZelCreateConformalGCRadialWiresLatticeTopOperImpl.h"
#include "ZelCreateConformalGCWiresLatticeTopOperImpl.h"
#include "ZelCreateConformalLatticeTopOperImpl.h"
#include "ZelCreateLatticeNBTopOperImpl.h"
#include "ZelLatticeOperatorIds.h"
#include "ZelMathDebug.h"

namespace {

TEST(LatticeOperatorIds, EveryImplementationGivesItsIdAtOneAddress) {
  const struct {
    const ZelString* (*get)();
    const char* text;
  } rows[] = {
      {&ZelCreateAdaptiveLatticeNBTopOperImpl::GetDefaultOperatorId, "ZelCreateAdaptiveLatticeNB"},
      {&ZelCreateConformalGCLatticeTopOperImpl::GetDefaultOperatorId, "ZelCreateConformalGCLattice"},
      {&ZelCreateConformalGCMultiFaceLatticeTopOperImpl::GetDefaultOperatorId, "ZelCreateConformalGCMultiFaceLattice"},
      {&ZelCreateConformalGCRadialWiresLatticeTopOperImpl::GetDefaultOperatorId,
       "ZelCreateConformalGCRadialWiresLattice"},
      {&ZelCreateConformalGCWiresLatticeTopOperImpl::GetDefaultOperatorId, "ZelCreateConformalGCWiresLattice"},
      {&ZelCreateConformalLatticeTopOperImpl::GetDefaultOperatorId, "ZelCreateConformalLattice"},
      {&ZelCreateLatticeNBTopOperImpl::GetDefaultOperatorId, "ZelCreateLatticeNB"},
  };
  for (const auto& row : rows) {
    // Stops the test here on null, because the next line dereferences the pointer.
    ASSERT_NE(row.get(), nullptr);
    EXPECT_EQ(row.get()->str(), row.text);
    // Compares addresses, not text: a getter that built a new string on each call would fail here
    // even with the right text.
    EXPECT_EQ(row.get(), row.get());
  }
}

// Sets or unsets the environment and debug availability, reads the switches again,
// and restores everything afterwards.
class LatticeSwitches : public ::testing::Test {
 protected:
  void TearDown() override {
    // The cast from the loop index relies on the switches being numbered from 0 to SwitchCount - 1
    // without gaps.
    for (int s = 0; s < ZelLatticeOperatorIds::SwitchCount; ++s)
      unsetenv(ZelLatticeOperatorIds::Name(static_cast<ZelLatticeOperatorIds::Switch>(s)));
    ZelNoxSetDebugAvailableForTest(-1);
    // The reload comes last, as it reads the environment and the debug override that the lines
    // above have just reset.
    ZelLatticeOperatorIds::ReloadSwitchesForTest();
  }
};

TEST_F(LatticeSwitches, AlwaysSwitchesCountWhenEmptyDebugSwitchesNeedDebugging) {
  // Every variable exists but holds an empty string, which must count as set, unlike a missing
  // variable.
  for (int s = 0; s < ZelLatticeOperatorIds::SwitchCount; ++s)
    setenv(ZelLatticeOperatorIds::Name(static_cast<ZelLatticeOperatorIds::Switch>(s)), "", 1);
  ZelNoxSetDebugAvailableForTest(0);
  ZelLatticeOperatorIds::ReloadSwitchesForTest();
  for (int s = 0; s < ZelLatticeOperatorIds::SwitchCount; ++s) {
    const auto sw = static_cast<ZelLatticeOperatorIds::Switch>(s);
    // With debugging off the two answers must be opposites: an empty ordinary switch is set, an
    // empty debug switch is not.
    EXPECT_EQ(ZelLatticeOperatorIds::IsSet(sw), !ZelLatticeOperatorIds::IsDebugSwitch(sw))
        << ZelLatticeOperatorIds::Name(sw);
  }
  // Two switches are named outright, since the loop takes its expectation from IsDebugSwitch and
  // would not notice a switch put in the wrong group.
  EXPECT_TRUE(ZelLatticeOperatorIds::IsSet(ZelLatticeOperatorIds::BGCavityIntersectionCheck));
  EXPECT_TRUE(ZelLatticeOperatorIds::IsSet(ZelLatticeOperatorIds::AdaptiveLatticeNBDumpPath));

  ZelNoxSetDebugAvailableForTest(1);
  // Just this variable gets a folder; the others keep their empty strings and still have to count
  // as set below.
  setenv("CreateConformalGCLatticeTopExtDumpPath", "/tmp/dumps", 1);
  ZelLatticeOperatorIds::ReloadSwitchesForTest();
  for (int s = 0; s < ZelLatticeOperatorIds::SwitchCount; ++s)
    EXPECT_TRUE(ZelLatticeOperatorIds::IsSet(static_cast<ZelLatticeOperatorIds::Switch>(s)));
  EXPECT_EQ(ZelLatticeOperatorIds::DumpPath(ZelLatticeOperatorIds::ConformalGCLatticeDumpPath, "a.o3p"),
            "/tmp/dumps/a.o3p");
  // A change of the environment after the read has no effect.
  unsetenv("CreateConformalGCLatticeTopExtDumpPath");
  // There was no reload after the unset, so the cached folder is still returned.
  EXPECT_STREQ(ZelLatticeOperatorIds::Value(ZelLatticeOperatorIds::ConformalGCLatticeDumpPath), "/tmp/dumps");
}

TEST_F(LatticeSwitches, UnsetSwitchesAreNull) {
  // Debugging is on, so a null value can only come from the variable being absent, not from the
  // debug condition.
  ZelNoxSetDebugAvailableForTest(1);
  ZelLatticeOperatorIds::ReloadSwitchesForTest();
  for (int s = 0; s < ZelLatticeOperatorIds::SwitchCount; ++s) {
    const auto sw = static_cast<ZelLatticeOperatorIds::Switch>(s);
    EXPECT_EQ(ZelLatticeOperatorIds::Value(sw), nullptr);
    EXPECT_EQ(ZelLatticeOperatorIds::DumpPath(sw, "x"), "");
  }
}

}  // namespace

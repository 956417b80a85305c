// Progress bars (child ranges, interruption) and the step timer.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <thread>
#include <vector>
#include "DebugChrono.h"
#include "ZelNoxProgressBar.h"

TEST(ZelNoxProgressBar, ChildBarsMapOntoTheRootRange) {
  ZelNoxProgressBar root;
  EXPECT_TRUE(root.SetProgress(10.0, 100.0));
  ZelNoxProgressBar child(&root, 20.0, 60.0);
  ZelNoxProgressBar grandChild(&child, 50.0, 100.0);
  EXPECT_TRUE(child.SetProgress(1.0, 4.0));       // a quarter of [20, 60]
  EXPECT_DOUBLE_EQ(root.GetRootPosition(), 30.0);
  EXPECT_TRUE(grandChild.SetProgress(50.0, 100.0));  // half of [50, 100] of [20, 60]
  EXPECT_DOUBLE_EQ(root.GetRootPosition(), 50.0);
  // Out-of-range and non-finite values are clamped; a non-positive maximum counts as 100.
  EXPECT_TRUE(root.SetProgress(150.0, 100.0));
  EXPECT_DOUBLE_EQ(root.GetRootPosition(), 100.0);
  EXPECT_TRUE(root.SetProgress(std::nan(""), 0.0));
  EXPECT_DOUBLE_EQ(root.GetRootPosition(), 0.0);
  EXPECT_EQ(root.GetReportCount(), 5);
}

TEST(ZelNoxProgressBar, InterruptionReachesEveryChild) {
  ZelNoxProgressBar root;
  root.RefuseFromCallForTest(2);
  ZelNoxProgressBar child(&root, 0.0, 50.0);
  EXPECT_TRUE(child.SetProgress(1.0, 2.0));
  EXPECT_FALSE(child.SetProgress(2.0, 2.0));
  EXPECT_FALSE(root.SetProgress(60.0, 100.0));

  ZelNoxProgressBar hooked;
  hooked.SetInterruptionHook([](double iPosition) { return iPosition < 75.0; });
  EXPECT_TRUE(hooked.SetProgress(70.0, 100.0));
  EXPECT_FALSE(hooked.SetProgress(80.0, 100.0));
}

TEST(DebugChrono, KeepsEveryClosedStepInOrder) {
  lattice::helpers::DebugChrono chrono("run", "first");
  chrono.Reset("second");
  chrono.StackAndReset("third");
  ASSERT_EQ(chrono.GetSteps().size(), 2u);
  EXPECT_EQ(chrono.GetSteps()[0].first, "first");
  EXPECT_EQ(chrono.GetSteps()[1].first, "second");
  EXPECT_GE(chrono.GetSteps()[0].second, 0.0);
}

TEST(DebugChrono, ListenersHearTheStepsOfTheirThreadInnermostFirst) {
  using lattice::helpers::DebugChrono;
  std::vector<std::string> outer, inner, other;
  {
    DebugChrono::Listen listenOuter([&](const std::string& iLabel, const std::string& iStep, double iSeconds) {
      EXPECT_GE(iSeconds, 0.0);
      outer.push_back(iLabel + ":" + iStep);
    });
    {
      DebugChrono chrono("a", "one");
      {
        DebugChrono::Listen listenInner(
            [&](const std::string& iLabel, const std::string& iStep, double) { inner.push_back(iLabel + ":" + iStep); });
        chrono.Reset("two");  // closes "one"
        std::thread([&] {
          DebugChrono elsewhere("b", "far");
        }).join();
      }
      chrono.Reset("three");  // closes "two"
    }  // closes "three"
  }
  DebugChrono("c", "unheard");
  EXPECT_EQ(inner, std::vector<std::string>({"a:one"}));
  EXPECT_EQ(outer, std::vector<std::string>({"a:two", "a:three"}));
}

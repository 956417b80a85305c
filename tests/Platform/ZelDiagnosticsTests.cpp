#include <gtest/gtest.h>
#include <cstdlib>
#include "ZelDiagnostics.h"
#include "ZelGetEnv.h"
#include "ZelMathDebug.h"
#include "ZelTestCapture.h"

namespace {

TEST(ZelDiagnostics, LineFormats) {
  struct Case {
    std::string line;
    std::string expected;
  };
  zeltest::StdoutCapture capture;
  const Case cases[] = {
      {ZelDiag::NullPtr("RunOperator", "ZelFooTopExt", 42, "config"), "Error in RunOperator at ZelFooTopExt:42 config is nullptr"},
      {ZelDiag::NotSatisfied("Build", "ZelBar", 7, "ok == 1"), "Error in Build at ZelBar:7 ok == 1 not satisfied."},
      {ZelDiag::Failed("Run", "ZelBaz", 9, E_FAIL), "Error in Run at ZelBaz:9  failed with hr: -2147467259"},
      {ZelDiag::Failed("Run", "ZelBaz", 9, E_OUTOFMEMORY, ZelDiagLocation::Ln), "Error in Run at ZelBaz Ln9  failed with hr: -2147024882"},
      {ZelDiag::Error("Gyroid", "ZelTPMS", 88, "Unsupported ZelTPMSType."), "Error in Gyroid at ZelTPMS:88 Unsupported ZelTPMSType."},
      {ZelDiag::Info("RunOperator", "ZelX", 1, "using Gyroid"), "Info from RunOperator at ZelX:1 using Gyroid"},
      {ZelDiag::Warning("RunOperator", "ZelX", 2, "clamped"), "WARNING from RunOperator at ZelX:2 clamped"},
  };
  const std::string out = capture.Text();
  std::string expectedOut;
  for (const Case& c : cases) {
    EXPECT_EQ(c.line, c.expected);
    expectedOut += c.expected + "\n";
  }
  EXPECT_EQ(out, expectedOut);
}

TEST(ZelDiagnostics, MacrosNameTheFunctionAndFileStem) {
  zeltest::StdoutCapture capture;
  const std::string line = ZEL_DIAG_NULL(ptr);
  capture.Text();
  EXPECT_EQ(line.rfind("Error in TestBody at ZelDiagnosticsTests:", 0), 0u) << line;
  EXPECT_NE(line.find(" ptr is nullptr"), std::string::npos);
  static_assert(ZelFileStem("/a/b/src/ZelCreateTPMSTopExt.cpp") == "ZelCreateTPMSTopExt");
  static_assert(ZelFileStem("ZelImplicitResolver.h") == "ZelImplicitResolver");
}

TEST(ZelEnvironment, IntegerSwitchesAreRangeChecked) {
  struct Case {
    const char* value;
    int expected;
    bool warns;
  };
  const Case cases[] = {{"12", 12, false}, {"0", 7, true}, {"21", 7, true}, {"99999999999", 7, true},
                        {"8x", 7, true}, {"", 7, false}};
  for (const Case& c : cases) {
    setenv("ZEL_TEST_SWITCH", c.value, 1);
    zeltest::StdoutCapture capture;
    EXPECT_EQ(ZelGetEnvIntInRange("ZEL_TEST_SWITCH", 1, 20, 7), c.expected) << c.value;
    const std::string out = capture.Text();
    EXPECT_EQ(out.rfind("WARNING from ", 0) == 0, c.warns) << c.value << ": " << out;
  }
  unsetenv("ZEL_TEST_SWITCH");
}

TEST(ZelEnvironment, DebugSwitchesNeedDebugAvailability) {
  setenv("ZEL_TEST_DEBUG_SWITCH", "5", 1);
  ZelNoxSetDebugAvailableForTest(0);
  EXPECT_EQ(ZelMathDebug::GetEnvInt("ZEL_TEST_DEBUG_SWITCH"), 0);
  EXPECT_EQ(ZelMathDebug::GetEnvText("ZEL_TEST_DEBUG_SWITCH"), "");
  ZelNoxSetDebugAvailableForTest(1);
  EXPECT_EQ(ZelMathDebug::GetEnvInt("ZEL_TEST_DEBUG_SWITCH"), 5);
  EXPECT_EQ(ZelMathDebug::GetEnvText("ZEL_TEST_DEBUG_SWITCH"), "5");
  ZelNoxSetDebugAvailableForTest(-1);
  EXPECT_FALSE(ZelNoxDebugAvailable());
  unsetenv("ZEL_TEST_DEBUG_SWITCH");
}

}  // namespace

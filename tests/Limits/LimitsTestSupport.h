#pragma once
#include "ZelTestCapture.h"
// Bodies, contexts and switches shared by the limit calculator tests.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>
#include "NoxSharedPtr.h"
#include "SFSWContext.h"
#include "ZelBody.h"
#include "ZelCreateTPMSLimits.h"
#include "ZelGeoFactory.h"
#include "ZelMathDebug.h"
#include "ZelNoxLevels.h"
#include "ZelTopTools.h"
#include "ZelVolume.h"

namespace limtest {

inline constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

// Contexts at the newest level, at a level with the limits but not the lattice cap, and
// below the limits level.
inline SF::SFSWContext NewestContext() { return SF::SFSWContext(ZelNoxCreatorRequestedLevel, SF::SFSemanticLevelLatest); }
inline SF::SFSWContext LimitsLevelContext() {
  return SF::SFSWContext(ZelNoxVersionLevel_ImplicitSurfacesParameterLimits, SF::SFSemanticLevelLatest);
}
inline SF::SFSWContext OlderContext() {
  return SF::SFSWContext(static_cast<short>(ZelNoxVersionLevel_ImplicitSurfacesParameterLimits - 1),
                         SF::SFSemanticLevelLatest);
}

// A solid box body of a factory (tolerance 0.001) and its volume.
struct BoxFixture {
  explicit BoxFixture(const ZelMathBox& iBox) : body(ZelTopTools::CreateBoxBody(factory, iBox)) {
    EXPECT_TRUE(body);
    volume = body ? dynamic_cast<ZelVolume*>(body->GetDomain(0)) : nullptr;
    EXPECT_TRUE(volume);
  }
  ZelGeoFactory factory;
  ZelBody* body;
  ZelVolume* volume = nullptr;
};

inline ZelMathBox Cube(double iSide) { return ZelMathBox(0, iSide, 0, iSide, 0, iSide); }

// A volume whose box is flat (one triangle in z = 0), or empty (no shell).
inline nox::SharedPtr<ZelVolume> FlatVolume(ZelGeoFactory& iFactory) {
  auto face = nox::MakeShared<ZelFace>(iFactory, std::vector<ZelLoop*>{},
                                       std::vector<ZelMathPoint>{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}},
                                       std::vector<std::array<int, 3>>{{0, 1, 2}});
  auto shell = nox::MakeShared<ZelShell>(iFactory, std::vector<ZelFace*>{face.get()});
  return nox::MakeShared<ZelVolume>(iFactory, std::vector<ZelShell*>{shell.get()});
}
inline nox::SharedPtr<ZelVolume> EmptyVolume(ZelGeoFactory& iFactory) {
  return nox::MakeShared<ZelVolume>(iFactory, std::vector<ZelShell*>{});
}

// Sets (or, with null, unsets) an environment switch and makes the calculators read
// their switch copies again; the destructor restores both.
class ScopedSwitch {
 public:
  ScopedSwitch(const char* iName, const char* iValue) : _name(iName) {
    if (const char* old = std::getenv(iName)) _old = old;
    Set(iValue);
  }
  ~ScopedSwitch() { Set(_old ? _old->c_str() : nullptr); }
  ScopedSwitch(const ScopedSwitch&) = delete;
  ScopedSwitch& operator=(const ScopedSwitch&) = delete;

 private:
  void Set(const char* iValue) {
    if (iValue)
      setenv(_name.c_str(), iValue, 1);
    else
      unsetenv(_name.c_str());
    ZelCreateTPMSLimits::ReloadSwitchesForTest();
  }
  std::string _name;
  std::optional<std::string> _old;
};

class ScopedDebugAvailable {
 public:
  explicit ScopedDebugAvailable(bool iOn) { ZelNoxSetDebugAvailableForTest(iOn ? 1 : 0); }
  ~ScopedDebugAvailable() {
    ZelNoxSetDebugAvailableForTest(-1);
    ZelCreateTPMSLimits::ReloadSwitchesForTest();
  }
};

// The tests expect no switch from the outside world: a global environment clears them.
class NoSwitchesEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : {"ForceAccuracyLevel", "ForceGeometryLimitsMode", "FIX_TREE_DEPTH_TO_",
                             "EnforceRecommendedMinGridSize"})
      unsetenv(name);
    ZelCreateTPMSLimits::ReloadSwitchesForTest();
  }
};

// Standard output of f.
template <class F>
std::string Capture(F&& f) {
  return zeltest::Captured(std::forward<F>(f));
}

inline bool Has(const std::string& iOut, const std::string& iText) { return iOut.find(iText) != std::string::npos; }

}  // namespace limtest

// A few points of the engine's distance against the nearest point found without it, on
// the surface whose gradient turns least (gyroid) and most (lidinoid); the seven
// surfaces at fifty points each are the slow suite's.
#include <gtest/gtest.h>
#include "TrueDistanceSupport.h"

namespace {

using namespace truedist;

TEST(TrueDistanceFew, NearTheSurfaceTheEngineGivesTheNearestPointsDistance) {
  for (const Surface& s : kSurfaces) {
    if (s.type != ZelTPMSTypeGyroid && s.type != ZelTPMSTypeLidinoid) continue;
    SCOPED_TRACE(s.name);
    ExpectTheNearestPointsDistance(s, 8, 19);
  }
}

}  // namespace

/*
 * Ties each operator id to a function that rebuilds that operator from a recorded stream. The
 * caller looks up the id it read, tests that an entry was found, and calls the loader with the
 * stream and the version. Each entry is a lambda without captures, so it converts to the plain
 * pointer type ZelHostLoader; it passes stream and version on and puts null between them for the
 * operator's own load function. The function is inline, so every source that includes this header
 * shares one table.
 */
#pragma once
// The loaders of the operators that replay records rebuild, by operator id: the host's
// replay command and the record fuzz target share this table.
#include <map>
#include <string>
#include "ZelBuildExplicitPolyBodyTopOper.h"
#include "ZelBuildExplicitShellSurfaceTopOper.h"
#include "ZelBuildSingularityBoundingMeshTopOper.h"
#include "ZelCloneImplicitBodyTopOper.h"
#include "ZelCreateAdaptiveLatticeNBTopOper.h"
#include "ZelCreateAdaptiveTPMSTopOper.h"
#include "ZelCreateConformalLatticeTopOper.h"
#include "ZelCreateConformalGCLatticeTopOper.h"
#include "ZelCreateConformalGCMultiFaceLatticeTopOper.h"
#include "ZelCreateConformalGCRadialWiresLatticeTopOper.h"
#include "ZelCreateConformalGCWiresLatticeTopOper.h"
#include "ZelCreateImplicitBodyTopOper.h"
#include "ZelCreateLatticeNBTopOper.h"
#include "ZelCreateTPMSShellSurfaceTopOper.h"
#include "ZelCreateTPMSTopOper.h"
#include "ZelExtract2DSkeletonTopOper.h"
#include "ZelSmartDuplicateImplicitBodyTopOper.h"
#include "ZelSmartImplicitBodyFusionTopOper.h"
#include "ZelNoxStream.h"

using ZelHostLoader = ZelTopOperator* (*)(ZelNoxStream& ioStream, short iVersion);

// The replay loaders by operator id; each recorded operator adds its loader here.
inline const std::map<std::string, ZelHostLoader>& ZelHostReplayLoaders() {
  // Built on the first call, which the language makes safe between threads, and const from then
  // on. The keys are compared exactly, case included. A key entered twice would compile and only
  // one of its entries would stay, so check for the id before adding one. The explicit return type
  // matters: a load function that returns a pointer to a derived operator would otherwise give the
  // lambda another signature, and it would no longer convert to ZelHostLoader.
  static const std::map<std::string, ZelHostLoader> sLoaders = {
      {"ZelCreateImplicitBody",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadCreateImplicitBody(s, nullptr, v); }},
      {"ZelCloneImplicitBody",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadCloneImplicitBody(s, nullptr, v); }},
      {"ZelSmartDuplicateImplicitBody",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadZelSmartDuplicateImplicitBody(s, nullptr, v); }},
      {"ZelSmartImplicitBodyFusion",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadZelSmartImplicitBodyFusion(s, nullptr, v); }},
      {"ZelCreateTPMSShellSurface",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadZelCreateTPMSShellSurface(s, nullptr, v); }},
      {"ZelCreateTPMS",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadZelCreateTPMS(s, nullptr, v); }},
      {"ZelCreateAdaptiveTPMS",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadZelCreateAdaptiveTPMS(s, nullptr, v); }},
      {"ZelExtract2DSkeleton",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadZelExtract2DSkeleton(s, nullptr, v); }},
      {"ZelCreateConformalGCLattice",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadZelCreateConformalGCLattice(s, nullptr, v); }},
      {"ZelCreateConformalGCMultiFaceLattice",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* {
         return ZelLoadZelCreateConformalGCMultiFaceLattice(s, nullptr, v);
       }},
      {"ZelCreateConformalGCWiresLattice",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadZelCreateConformalGCWiresLattice(s, nullptr, v); }},
      {"ZelCreateConformalGCRadialWiresLattice",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* {
         return ZelLoadZelCreateConformalGCRadialWiresLattice(s, nullptr, v);
       }},
      {"ZelCreateAdaptiveLatticeNB",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadZelCreateAdaptiveLatticeNB(s, nullptr, v); }},
      {"ZelBuildExplicitPolyBody",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadZelBuildExplicitPolyBody(s, nullptr, v); }},
      {"ZelCreateLatticeNB",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadZelCreateLatticeNB(s, nullptr, v); }},
      {"ZelCreateConformalLattice",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadZelCreateConformalLattice(s, nullptr, v); }},
      {"ZelBuildExplicitShellSurface",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadZelBuildExplicitShellSurface(s, nullptr, v); }},
      {"ZelBuildSingularityBoundingMesh",
       [](ZelNoxStream& s, short v) -> ZelTopOperator* { return ZelLoadZelBuildSingularityBoundingMesh(s, nullptr, v); }},
  };
  // The reference stays valid until the program's statics are destroyed, so callers may keep it.
  // As the map is const, operator[] does not compile on it: use find, and compare with end for an
  // id that has no loader.
  return sLoaders;
}

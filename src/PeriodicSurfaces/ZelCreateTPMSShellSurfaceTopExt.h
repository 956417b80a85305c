#pragma once
// Extension of the TPMS shell-surface operator: its parameters, limit queries, record
// and run.
//
// Debug switch "CreateTPMSShellSurfaceDumpPath" (this file's copy, read once at load): a
// folder that receives the sub-domain bodies of a run as "subDomain1Body.poly" and
// "subDomain2Body.poly".
#include <string>
#include "NoxSharedPtr.h"
#include "ZelCreateTPMSShellSurfaceTopOperImpl.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelNoxMemoryPool.h"
#include "ZelUniformPeriodicSurfaceTopExt.h"

class ZelTolerance;

class ZelCreateTPMSShellSurfaceTopExt : public ZelUniformPeriodicSurfaceTopExt {
  ZEL_DECLARE_POOLED_CLASS(ZelCreateTPMSShellSurfaceTopExt)
 public:
  ZelCreateTPMSShellSurfaceTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelCreateTPMSShellSurfaceTopExt() override;

  // IsRecordableExt: Level 1, record version kRecordVersion, and a new replay stream factory.
  ZEL_DECLARE_EXTENSION_OVERRIDES

  // The record version the writer writes: 1 type, periodicity, thickness, arguments and
  // face counts; 2 adds the cylindrical wrap; 3 the limits mode.
  static constexpr short kRecordVersion = 3;

  // The shell surface of the volume from the (wrapped) pattern text and the sub-domain
  // bodies, with the bodies recorded on it under their "#BPH." ids; empty after a line.
  nox::SharedPtr<ZelGeoImplicitSurface> CreateShellSurface(const std::string& iPattern, ZelBody* iSubDomain1,
                                                           ZelBody* iSubDomain2);

  // Test hook: reads the dump-folder switch again, as at load.
  static void ReloadSwitchesForTest();

 private:
  int CheckParameters();
  int WrapAroundAxis(const SF::SFSWContext& iContext, std::string& ioExpression);
  int BuildSurfaceText(const SF::SFSWContext& iContext, const ZelTolerance& iTolerance, const std::string& iPattern,
                       ZelBody* iSubDomain1, ZelBody* iSubDomain2, std::string& oText);
  int CopyInputTopology(const ZelTopData& iTopData, ZelBody& ioResult);
  int CreateSurface(const SubDomains& iSubDomains, SurfaceTarget& ioTarget);
};

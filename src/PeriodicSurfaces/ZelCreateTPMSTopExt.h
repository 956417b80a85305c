#pragma once
// Extension of the TPMS operator: its parameters, limit queries, record and run.
//
// Debug switch "BuildExplicitBodyFromImplicitExpressionDumpPath" (this file's copy, read
// once at load): a folder that receives the sub-domain bodies of a heat-exchanger run as
// "subDomain1Body.poly" and "subDomain2Body.poly".
#include "ZelCreateTPMSTopOperImpl.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelNoxMemoryPool.h"
#include "ZelUniformPeriodicSurfaceTopExt.h"

class ZelTolerance;

class ZelCreateTPMSTopExt : public ZelUniformPeriodicSurfaceTopExt {
  ZEL_DECLARE_POOLED_CLASS(ZelCreateTPMSTopExt)
 public:
  ZelCreateTPMSTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelCreateTPMSTopExt() override;

  // IsRecordableExt: Level 1, record version kRecordVersion, and a new replay stream factory.
  ZEL_DECLARE_EXTENSION_OVERRIDES

  virtual void SetAffineTransformation(unsigned char iOn);
  virtual void SetAffineTransformationMatrix(const ZelMathTransformation& iMatrix);
  // The limit calculator's voxel at accuracy level 2.
  virtual HRESULT ComputeAppropriateVoxelSize(double& oVoxelSize);

  // The record version the writer writes: 1 type, periodicity, thickness, arguments and
  // face counts; 2 adds the cylindrical wrap; 3 the affine map; 4 the limits mode.
  static constexpr short kRecordVersion = 4;

  // Read access for tests and dumps.
  unsigned char GetAffineTransformation() const { return _affineTransformation; }
  const ZelMathTransformation& GetAffineTransformationMatrix() const { return _affineTransformationMatrix; }

  // Test hook: reads the dump-folder switch again, as at load.
  static void ReloadSwitchesForTest();

 private:
  // Steps of the run, each 0 or the run's failure code after its line and stored error.
  int CheckParameters(const SF::SFSWContext& iContext);
  int CheckCylindricalWrap(const SF::SFSWContext& iContext);
  int CreateSurface(const RunFrame& iFrame, const SubDomains& iSubDomains, SurfaceTarget& ioTarget);
  HRESULT BuildExpression(const SF::SFSWContext& iContext, const ZelTolerance& iTolerance, ZelBody* iSubDomain1,
                          ZelBody* iSubDomain2, ZelUnicodeString& oExpression, bool& oStoredFailure);

  unsigned char _affineTransformation = 0;
  ZelMathTransformation _affineTransformationMatrix;
};

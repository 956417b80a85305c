#pragma once
// Implementation of the Extract2DSkeleton operator: forwards to its extension.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelExtract2DSkeletonTopOper.h"

class ZelExtract2DSkeletonTopExt;

class ExportedByQxScalarFieldsOperators ZelExtract2DSkeletonTopOperImpl : public ZelExtract2DSkeletonTopOper {
  // GetDefaultOperatorId: "ZelExtract2DSkeleton", built when the library is loaded.
  ZEL_DECLARE_OPERATOR_IMPL(Extract2DSkeleton)
  void SetRegularizationThreshold(double iThreshold) override;
  void SetDiscretizationStep(double iStep) override;
  void SetSimplifierAndSmootherModes(int iMode) override;
  void Set2DSkeletonBuilderMode(int iMode) override;
  void GetSkeletonAsPolyCurves(ZelListPtrZelGeometry& oSkeletonAsPolyCurves) override;
  void GetSkeletonAsPolyBody(ZelPolyBody*& oSkeletonAsPolyBody) override;
};

// Null for a null argument.
ExportedByQxScalarFieldsOperators ZelExtract2DSkeletonTopOperImpl* ZelCreateExtract2DSkeletonTopOperImpl(
    ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);

#pragma once
// The Extract2DSkeleton operator ("ZelExtract2DSkeleton"): the skeleton (medial curves) of
// a body of one planar face, as a new wire body in the caller's factory. The run samples
// the face's boundary, turns the face into z = 0, measures the distance map of its
// extruded boundary, segments it into watershed basins merged under the regularization
// threshold, imports the lines where basins meet as wires, carries them back into the
// face's position and, in mode 2, smooths them in the face's plane.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelImplicitOperatorDeclarations.h"
#include "ZelLists.h"

class ZelPolyBody;
class ZelNoxStream;
class ZelGeometry;
using ZelListPtrZelGeometry = ZelListPtr<ZelGeometry>;

class ExportedByQxScalarFieldsOperators ZelExtract2DSkeletonTopOper : public ZelImplicitTopOperator {
  ZEL_DECLARE_OPERATOR(Extract2DSkeleton)
  // The basin-merging threshold (default -1: no merging).
  virtual void SetRegularizationThreshold(double iThreshold) = 0;
  // The grid step of the distance map (default -1: a run fails until it is set).
  virtual void SetDiscretizationStep(double iStep) = 0;
  // 1 or more: skeleton segments chained into long edges; 2: wires also smoothed.
  virtual void SetSimplifierAndSmootherModes(int iMode) = 0;
  // Stored and set on the run's scalar-field context.
  virtual void Set2DSkeletonBuilderMode(int iMode) = 0;
  // Always leaves the list empty: the skeleton is handed out as a body only
  // (GetSkeletonAsPolyBody).
  virtual void GetSkeletonAsPolyCurves(ZelListPtrZelGeometry& oSkeletonAsPolyCurves) = 0;
  // The skeleton of the last run (null before one), with one more reference for the
  // caller, who releases it.
  virtual void GetSkeletonAsPolyBody(ZelPolyBody*& oSkeletonAsPolyBody) = 0;
};

// Null for a null argument; any body is accepted (the run refuses what is not one planar
// face).
ExportedByQxScalarFieldsOperators ZelExtract2DSkeletonTopOper* ZelCreateExtract2DSkeletonTopOper(ZelGeoFactory* iFactory,
                                                                                                 ZelTopData* iTopData,
                                                                                                 ZelBody* iBody);

// Replay loader of record versions 1 to 5. Null, with a diagnostic line, for another
// version, a record that cannot be read or one without body.
extern "C" ExportedByQxScalarFieldsOperators ZelExtract2DSkeletonTopOper* ZelLoadZelExtract2DSkeleton(
    ZelNoxStream& ioStream, void* iUnused, short iVersion);

#pragma once
// Cleaning of a generated conformal lattice against the body of its volume (the cavity
// body), and the faces of that body the lattice touches.
//
// Inside test: the cavity's faces are triangulated into one mesh (points welded where
// they coincide, each face turned to agree with its neighbours and the whole outward)
// and measured through a distance tree; a point is inside or on the cavity when its
// signed distance is at most the tolerance (the cavity factory's resolution). A mesh
// that does not close falls back on the winding number of its triangles.
#include <list>
#include "ZelDiagnostics.h"

class LatticeNBModel;
class ZelBody;
class ZelFace;
class ZelGeoFactory;
class ZelMathTransformation;
class ZelTopData;

namespace lattice::qx {

// oCleaned (null first) receives a new lattice owned by the caller, never null on
// success: the nodes of iGenerated (moved by iTransformation when it is given) inside or
// on the cavity; a beam with one end outside is cut where it leaves the cavity (a new
// node there, its radius interpolated along the beam), beams with both ends outside are
// dropped; then nodes closer than the tolerance are merged (into the first of them),
// beams shorter than the tolerance and nodes left without a beam are dropped. Kept
// nodes and beams keep their order. The open and stitching faces are faces of the cavity
// like the others (nodes on them are kept). E_INVALIDARG when the cavity has no face or
// no factory.
HRESULT CleanConformalLatticeFromGeneralizedCylinder(const LatticeNBModel& iGenerated, ZelBody& iCavity,
                                                     const ZelMathTransformation* iTransformation,
                                                     const std::list<ZelFace*>& iOpenFaces,
                                                     const std::list<ZelFace*>& iStitchingFaces,
                                                     LatticeNBModel*& oCleaned, ZelTopData* iTopData);

// oFaces receives, in the cavity's face order, the faces that some beam comes within its
// radius (the larger of its two end radii) plus the tolerance of (segment to triangle
// distance). E_INVALIDARG when the cavity has no factory.
HRESULT GetListOfFacesInClash(ZelGeoFactory* iFactory, ZelTopData* iTopData, int iScaleCategory,
                              const LatticeNBModel& iLattice, ZelBody& iCavity,
                              const ZelMathTransformation* iTransformation, std::list<ZelFace*>& oFaces);

// Test hook: the clash test answers an empty list (status 0) while set.
void SetClashAnswersEmptyForTest(bool iEmpty);
// Test hooks: while set, the cleaning, or the clash test, fails with E_FAIL.
void SetCleaningFailsForTest(bool iFails);
void SetClashFailsForTest(bool iFails);

}  // namespace lattice::qx

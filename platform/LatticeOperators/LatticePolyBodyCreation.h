#pragma once
// Body creation of the lattice library: the field of a lattice (the union of the
// capsules of its beams, a beam being the cone-sphere hull of its two end spheres,
// joined at the nodes by the smoothing mode) is rendered on a dense grid, meshed closed,
// decimated, reduced to its n largest connected components and imported as a closed
// body in the factory.
//
// All three functions return 0 with oResult set to a new body owned by the caller
// (created in iFactory): the input body with the volume it names replaced by the closed
// lattice volume, every other volume kept as the very same cells (shared faces and
// persistent tags intact; the stitched union below rebuilds the neighbours it reaches
// into); the journal of the top data reports the lattice volume made
// from the replaced one. On failure they return a non-zero code with oResult null and
// nothing left in the factory:
//   1            nothing to build (empty lattice, no beam, or the lattice misses the volume)
//   0x80070057   bad input (null factory, negative or non-finite radius, amplitude or
//                tolerance, an unknown smoothing or stitching mode, a grid too large)
//   0x80004004   the progress bar refused (interruption)
//   0x80004005   meshing or import failed
// Inputs are borrowed. The progress bar may be null; when given, a child bar of it
// reports the stages and a refusal ends the creation.
#include <cstdint>
#include <vector>

#include "ZelVRepType.h"

class LatticeNBModel;
class ZelBody;
class ZelVolume;
class ZelGeoFactory;
class ZelTopData;
class ZelNoxProgressBar;
class ZelPolyBody;

// The scale category of a factory (ZelGeoFactory::GetScale).
using ZelNoxScaleCategory = int;

namespace lattice::qx {

// How the lattice body meets the volumes next to it.
enum EStitchingMode : int {
  StitchingNone = 0,       // the capsule union as is
  StitchingTrimmed = 1,    // trimmed to the volume
  StitchingToFaces = 2,    // united with the volumes next to it (see CreateUnionedBodyStitching)
};

namespace pb {

// Voxel step of a lattice body: a tenth of the smallest beam radius, no finer than
// the largest extent of the lattice box / iMaxCellsPerAxis.
double GetLatticeVoxelSize(const LatticeNBModel& iModel, int iMaxCellsPerAxis = 400);

// Field of the lattice at a point (negative inside), with the smoothing mode and
// amplitude (a length). NONE is the exact union of the capsules; METABALL, SOFT_UNION,
// GAUSSIAN and GAUSSIAN_ISO_VOLUME blend the beams meeting at a node over the amplitude.
double EvaluateLatticeField(const LatticeNBModel& iModel, ZelVRepType::SmoothingMode iMode, float iAmplitude,
                            double iX, double iY, double iZ);

// The closed, outward-oriented mesh of the lattice field, trimmed to iTrimVolume when it
// is not null (its shells must close; faces shared with other volumes may run either
// way), decimated within iDecimationTolerance when it is positive and reduced to its
// iNbConnectedComponents largest components (0 keeps all). oPolyBody (null first)
// receives a new polyhedral body with one face, one reference for the caller. Codes as
// above; iNbThreads 0 renders on one thread.
int BuildLatticeMesh(const LatticeNBModel& iModel, const ZelVolume* iTrimVolume,
                     ZelVRepType::SmoothingMode iSmoothingMode, float iSmoothingAmplitude,
                     double iDecimationTolerance, uint32_t iNbConnectedComponents, uint32_t iNbThreads,
                     ZelNoxProgressBar* iProgressBar, ZelPolyBody*& oPolyBody);

// The same, trimmed to the region the volumes of iTrimRegion fill together (their faces
// but those two of them share must close); an empty list trims nothing.
int BuildLatticeMeshIn(const LatticeNBModel& iModel, const std::vector<const ZelVolume*>& iTrimRegion,
                       ZelVRepType::SmoothingMode iSmoothingMode, float iSmoothingAmplitude,
                       double iDecimationTolerance, uint32_t iNbConnectedComponents, uint32_t iNbThreads,
                       ZelNoxProgressBar* iProgressBar, ZelPolyBody*& oPolyBody);

// The lattice trimmed to iVolume (intersection with the volume's closed shell), the
// volume being one of iInputBody's volumes (null: the body's first volume).
// iNbConnectedComponents largest components are kept (0 keeps all); iNbThreads threads
// render the grid (0: one).
int CreateTrimmedBody(ZelNoxScaleCategory iScale, const LatticeNBModel& iModel, ZelBody& iInputBody,
                      ZelVolume* iVolume, ZelVRepType::SmoothingMode iSmoothingMode, float iSmoothingAmplitude,
                      double iDecimationTolerance, ZelGeoFactory* iFactory, ZelBody*& oResult,
                      ZelTopData* iTopData, uint32_t iNbConnectedComponents, uint32_t iNbThreads,
                      ZelNoxProgressBar* iProgressBar);

// The lattice as it is (no trimming), in place of iVolume (null: beside every volume of
// the input body).
int CreateBody(ZelNoxScaleCategory iScale, const LatticeNBModel& iModel, ZelBody& iInputBody, ZelVolume* iVolume,
               ZelVRepType::SmoothingMode iSmoothingMode, float iSmoothingAmplitude, double iDecimationTolerance,
               ZelGeoFactory* iFactory, ZelBody*& oResult, ZelTopData* iTopData,
               uint32_t iNbConnectedComponents, uint32_t iNbThreads, ZelNoxProgressBar* iProgressBar);

// The lattice of a volume that has both faces shared with other volumes and open faces,
// built by iStitchingMode; iNbConnectedComponents as above. Renders on the calling
// thread only. StitchingToFaces unites the lattice with its neighbours: it is trimmed to
// the region the volume and its neighbours fill, flush with the open faces; where it
// reaches into a neighbour, the neighbour loses that part and both share the faces
// where they meet. The volumes are then rebuilt with those faces, each a new cell with a
// tag of its own that the journal reports as made from the one it replaces (callers
// that find a volume by tag follow the journal); a lattice that reaches no neighbour
// leaves them the very cells.
int CreateUnionedBodyStitching(ZelNoxScaleCategory iScale, const LatticeNBModel& iModel, ZelBody& iInputBody,
                               ZelVolume& iVolume, ZelVRepType::SmoothingMode iSmoothingMode,
                               float iSmoothingAmplitude, double iDecimationTolerance, ZelGeoFactory* iFactory,
                               ZelBody*& oResult, ZelTopData* iTopData, uint32_t iNbConnectedComponents,
                               EStitchingMode iStitchingMode, ZelNoxProgressBar* iProgressBar);

}  // namespace pb
}  // namespace lattice::qx

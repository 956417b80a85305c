#pragma once
// Generalized cylinders of the lattice library and the conformal lattices laid in them.
//
// A generalized cylinder (GC model) is a list of cross sections from the support side
// (w = 0) to the guide side (w = 1), each a list of wires; the sections made here hold
// one closed wire of four edges, in this order:
//   edge 1: the side v = 0, from u = 0 to u = 1;   edge 2: the side u = 1, v = 0 to 1;
//   edge 3: the side v = 1, from u = 1 to u = 0;   edge 4: the side u = 0, v = 1 to 0.
// Each wire is the only domain of a wire body of the factory, so the factory's body
// count shows whether a caller left them behind (RemoveGeneralizedCylinderWires).
//
// Four-sided patches. A face is taken as a patch through the outer loop of its
// boundary: consecutive edges that continue each other (no turn between their
// polylines at the vertex they share) are merged into one side, and the loop must give
// exactly four sides. The start edge names the side v = 0 and its direction (from its
// start vertex on: u grows); the end edge names the side v = 1, which must be the side
// opposite. A null start edge on the support side stands for the loop's first edge,
// taken in the loop's direction; on the guide side, a null start edge gives the side and
// direction whose corners lie nearest the support's (the loops of two facing faces run
// in opposite senses, so their first edges seldom match). A null end edge stands for
// the side opposite the start side.
//
// Lists of faces. A list of faces glued along the edges they share forms one patch when
// their union is a topological disc whose outer boundary (the edges that bound exactly
// one face of the list) gives four sides as above. Entry i of the start (end) list is
// the edge of face i on the side v = 0 (v = 1): the set start edges chain into the side
// v = 0 and the set end edges into the side opposite; null entries leave that face's
// part of the side to be found from its neighbours. The first set start edge gives the
// direction of u; with no start edge set, the rules of a single face hold (the first
// face's first boundary edge on the support side). The two sides may have different
// numbers of faces.
//
// Reading a model. Each section's four sides, in the order above: a section of one wire
// of four edges, or of four wires, has them as its sides (each wire or edge turned to
// chain head to tail); any other section of wires is chained into one closed polyline
// and split at its four sharpest corners, the sides running from the first corner met
// after the start of its first wire. Null wires are left out. A section whose wires do
// not chain into a closed polyline, or that has a point that is not finite, is not a
// section.
//
// Sections. The boundaries of the two patches are matched side by side by normalised
// arc length from the corner u = v = 0; section j of supportCount + 1 (j = 0 on the
// support) is the ruled interpolation w = j / supportCount between them.
//
// Conformal map. Phi(u, v, w) is, in each section, the transfinite (Coons) patch of its
// four sides; between sections it is linear in w (LINEAR) or a natural cubic spline
// through the sections (NURBS: a C2 cubic through the section points, which stands for a
// rational B-spline interpolation; with straight sections both give the same points).
#include <list>
#include <vector>
#include "ZelDiagnostics.h"
#include "ZelLists.h"

class LatticeNBModel;
class ZelEdge;
class ZelFace;
class ZelGeoFactory;
class ZelTopData;
class ZelWire;

namespace lattice::qx {

using GCModel = std::vector<std::vector<ZelWire*>>;

// Envelope bars: a set flag closes that side of the cylinder with bars along the edges
// of the lattice cells that lie on it (cell corners welded with the pattern's nodes).
struct GCEnvelopeConfig {
  unsigned char u0 = 0, u1 = 0, v0 = 0, v1 = 0, w0 = 0, w1 = 0;
};

enum GCInterpolationMethod : int { GCInterpolationNURBS = 0, GCInterpolationLINEAR = 1 };

// The cylinder between two faces (see above). 0 with ioModel filled (cleared first);
// E_INVALIDARG with nothing made when a factory or face is null, supportCount is below
// 1, a face's outer loop does not give four sides, or an edge does not lie on its face
// (or the end edge is not on the side opposite the start edge).
HRESULT CreateGeneralyzedCylinderBetweenSurfaces(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelFace* iSupport,
                                                 ZelEdge* iSupportStart, ZelEdge* iSupportEnd, ZelFace* iGuide,
                                                 ZelEdge* iGuideStart, ZelEdge* iGuideEnd, int& ioSupportCount,
                                                 GCModel& ioModel);

// The cylinder between two lists of faces (see above); the same statuses, and
// E_INVALIDARG when a list is empty, holds a null face, its edge lists are of another
// size, or its faces do not glue into one four-sided patch.
HRESULT CreateGeneralyzedCylinderBetweenListOfSurfaces(ZelGeoFactory* iFactory, ZelTopData* iTopData,
                                                       const ZelListPtrZelFace& iSupports,
                                                       const ZelListPtrZelEdge& iSupportStarts,
                                                       const ZelListPtrZelEdge& iSupportEnds,
                                                       const ZelListPtrZelFace& iGuides,
                                                       const ZelListPtrZelEdge& iGuideStarts,
                                                       const ZelListPtrZelEdge& iGuideEnds, int& ioSupportCount,
                                                       GCModel& ioModel);

// d1 and d2: the largest, over the sections, of the mean length of a section's two u
// sides (edges 1 and 3) and of its two v sides (edges 2 and 4); d3: the mean length of
// the four corner paths along the sweep. E_INVALIDARG (values unchanged) for a model
// that is not made of such sections.
HRESULT GetGeneralyzedCylinderDimensions(ZelGeoFactory* iFactory, ZelTopData* iTopData, const GCModel& iModel,
                                         double& oD1, double& oD2, double& oD3);

// The unit pattern (nodes in [0,1]^3) repeated in iK1 x iK2 x iK3 cells of the cylinder
// and mapped by Phi; nodes on faces shared by cells are one node (welded by exact
// integer keys of their cell and pattern coordinates, never by distance), beams that
// several cells share are one beam; every node and both ends of every beam get
// iRadius. oLattice (null first) receives a new lattice owned by the caller. Nodes come
// in the order of their keys (w slowest, u fastest). E_INVALIDARG for a pattern without
// beams, a count below 1, a model that is not made of sections as above, or NURBS with
// fewer than three sections; E_FAIL when a mapped point is not finite.
HRESULT CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption(
    const LatticeNBModel& iUnitPattern, int iK1, int iK2, int iK3, ZelGeoFactory* iFactory, ZelTopData* iTopData,
    const GCModel& iModel, LatticeNBModel*& oLattice, double iRadius, const GCEnvelopeConfig& iEnvelope,
    GCInterpolationMethod iMethod);

// Removes the wire bodies of the model's wires from the factory and clears the model.
void RemoveGeneralizedCylinderWires(ZelGeoFactory* iFactory, GCModel& ioModel);

// Test hook: the generation with this method fails (E_FAIL) before doing anything; -1
// (the default) lets every method run.
void SetFailingInterpolationMethodForTest(int iMethod);
// Test hook: while set, a generation that would succeed answers a lattice without
// nodes (status 0).
void SetGenerationAnswersEmptyForTest(bool iEmpty);

}  // namespace lattice::qx

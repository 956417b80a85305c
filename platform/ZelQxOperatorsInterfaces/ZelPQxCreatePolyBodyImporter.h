#pragma once
// Import of a polyhedral body into a topological body, one topological face per
// polyhedral face that carries triangles. Faces meet along edges made of the bars their
// triangulations share.
//
// Points of equal coordinates of different faces are merged (inside one face the mesh's
// own point indices hold, so coincident points of one mesh stay apart). Then:
// - a closed, consistently oriented 2-manifold (every bar between exactly two triangles
//   running it in opposite directions, every point with one fan of triangles, no
//   degenerate triangle) becomes one volume bounded by one shell; an inward-oriented
//   body is turned outward; a face closed on itself is bounded by one seam edge used
//   twice;
// - an open, oriented, edge-manifold body (bars of one triangle allowed) becomes a face
//   body: one open shell, no volume, its orientation kept, and one topological edge per
//   bounding edge of the polyhedral body (ZelPolyBodyBoundingEdgesCreator; when the body
//   has no edges, its boundary loops are chained here the same way).
// - a body of edges without triangles becomes a wire body (ZelPQxImportPolyWireBody).
#include "ZelLists.h"

class ZelGeoFactory;
class ZelSoftwareConfiguration;
class ZelPolyBody;
class ZelPolyFace;
class ZelPolyEdge;
class ZelBody;
class ZelCell;

class ZelPQxPolyBodyImporter {
 public:
  virtual ~ZelPQxPolyBodyImporter() = default;

  // Makes the body in the factory. oBody receives it, or null on failure (nothing is
  // then left in the factory). 0 on success; E_FAIL (0x80004005, with a diagnostic
  // line) when the polyhedral body is empty or not a closed oriented 2-manifold;
  // E_INVALIDARG when a triangle refers to a point that does not exist. A second run
  // makes a second body (the cell lookup then answers the cells of the last run).
  virtual int Run(ZelBody*& oBody) = 0;

  // The topological cell made from a cell of the polyhedral body by the last successful
  // run: for a polyhedral face with iFlag 0, its face. Null otherwise (unknown cell,
  // face without triangles, other flag, no successful run). The importer keeps the
  // cell alive while it lives.
  virtual ZelCell* GetCellFromPolyCell(const ZelPolyFace* iPolyCell, int iFlag) const = 0;
  // The same for an edge of the polyhedral body (open bodies): its topological edge.
  virtual ZelCell* GetCellFromPolyCell(const ZelPolyEdge* iPolyCell, int iFlag) const = 0;

  // Deletes the importer (the same as delete).
  virtual void Release() = 0;
};

// A new importer of iPolyBody (the importer holds a reference on it) into bodies of
// iFactory; the configuration is borrowed. Null when the factory or the polyhedral
// body is null. The caller deletes (or releases) the importer.
ZelPQxPolyBodyImporter* ZelPQxCreatePolyBodyImporter(ZelGeoFactory* iFactory, ZelSoftwareConfiguration* iConfig,
                                                     ZelPolyBody* iPolyBody);

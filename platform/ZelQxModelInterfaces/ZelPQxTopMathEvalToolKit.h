#pragma once
// Topological evaluations of an operator on cells.
class ZelGeoFactory;
class ZelSoftwareConfiguration;
class ZelEdge;
class ZelMathPoint;

class ZelPQxTopMathEvalToolKit {
 public:
  virtual ~ZelPQxTopMathEvalToolKit() = default;
  // The start and end points of an edge (its polyline's first and last points; the two
  // are equal for a closed edge). 0; E_INVALIDARG (0x80070057, outputs unchanged) for a
  // null edge or an edge without points.
  virtual int GetEdgeExtremities(const ZelEdge* iEdge, ZelMathPoint& oStart, ZelMathPoint& oEnd) const;
};

// A new toolkit (the caller deletes it); null for a null factory.
ZelPQxTopMathEvalToolKit* ZelPQxCreateTopMathEvalToolKit(ZelGeoFactory* iFactory, ZelSoftwareConfiguration* iConfig);

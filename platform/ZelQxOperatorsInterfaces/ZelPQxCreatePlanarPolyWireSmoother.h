#pragma once
// Smoothing of the wires of a body in a plane. Every edge's polyline is projected onto
// the plane, resampled at the step and smoothed by Laplacian sweeps; the vertices of the
// body (ends of wires, points where wires meet, ends of edges) stay where they are, and so
// does every polyline point whose turn exceeds the angle (a corner). The result is a new
// wire body of the factory with the same topology: one edge per edge, one vertex per
// vertex, one wire per wire.
#include "ZelMathPlane.h"
#include "ZelTopData.h"

class ZelGeoFactory;
class ZelBody;

class ZelPQxPlanarPolyWireSmoother {
 public:
  virtual ~ZelPQxPlanarPolyWireSmoother() = default;
  virtual void SetPlane(const ZelMathPlane& iPlane) = 0;
  // The resampling step; 0 or less keeps the polylines' own points.
  virtual void SetStep(double iStep) = 0;
  // The turn (radians) above which a point is a corner.
  virtual void SetAngle(double iAngle) = 0;
  // 0; E_FAIL (0x80004005) for a body without wire.
  virtual int Run() = 0;
  // The new body, null before a successful run.
  virtual ZelBody* GetResult() const = 0;
  virtual void Release() = 0;
};

// Null when the factory or the body is null or the body has no wire.
ZelPQxPlanarPolyWireSmoother* ZelPQxCreatePlanarPolyWireSmoother(ZelGeoFactory* iFactory, const ZelTopData& iTopData,
                                                                 ZelBody* iBody);

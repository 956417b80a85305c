#pragma once
// A polyline curve: vertices appended in order.
#include "ZelIPolyCurve.h"

class ZelPolyLine : public ZelIPolyCurve {
 public:
  // A new empty line with one reference for the caller. The precision and the two flags
  // are the host's creation options; the line stores doubles whatever they are.
  static ZelPolyLine* New(int iPrecision = 1, bool iFlag1 = false, bool iFlag2 = false);
  void AddVertex(const ZelMathPoint& iPoint) { _points.push_back(iPoint); }
  int GetVertexCount() const override { return static_cast<int>(_points.size()); }
  const std::vector<ZelMathPoint>& GetPoints() const override { return _points; }
  const ZelPolyCurveVertexPositionConstLayer& GetVertexPositionConstLayer() const override { return _layer; }

 protected:
  ZelPolyLine() : _layer(_points) {}
  ~ZelPolyLine() override = default;

 private:
  std::vector<ZelMathPoint> _points;
  ZelPolyCurveVertexPositionConstLayer _layer;
};

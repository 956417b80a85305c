#pragma once
// The polyhedral curve interface: a polyline of vertices with positions, walked through a
// vertex iterator and read through a vertex-position layer. Reference counted.
#include <memory>
#include <vector>
#include "ZelMathPoint.h"
#include "ZelRefCounted.h"

// Read access to the positions of a curve's vertices by index.
class ZelPolyCurveVertexPositionConstLayer {
 public:
  explicit ZelPolyCurveVertexPositionConstLayer(const std::vector<ZelMathPoint>& iPoints) : _points(iPoints) {}
  // 0; E_INVALIDARG (0x80070057) for an index out of range.
  int GetPosition(int iVertex, ZelMathPoint& oPoint) const {
    if (iVertex < 0 || iVertex >= static_cast<int>(_points.size())) return static_cast<int>(0x80070057u);
    oPoint = _points[static_cast<size_t>(iVertex)];
    return 0;
  }

 private:
  const std::vector<ZelMathPoint>& _points;
};

// Walks a curve's vertex indices in order.
class ZelPolyCurveVertexIterator {
 public:
  explicit ZelPolyCurveVertexIterator(int iCount) : _count(iCount) {}
  // The next index; false after the last.
  bool Next(int& oVertex) {
    if (_next >= _count) return false;
    oVertex = _next++;
    return true;
  }

 private:
  int _count;
  int _next = 0;
};

class ZelIPolyCurve : public ZelRefCounted {
 public:
  virtual int GetVertexCount() const = 0;
  virtual const std::vector<ZelMathPoint>& GetPoints() const = 0;
  // The layer stays valid while the curve lives and is not changed.
  virtual const ZelPolyCurveVertexPositionConstLayer& GetVertexPositionConstLayer() const = 0;
  virtual std::unique_ptr<ZelPolyCurveVertexIterator> CreateVertexIterator() const {
    return std::make_unique<ZelPolyCurveVertexIterator>(GetVertexCount());
  }
};

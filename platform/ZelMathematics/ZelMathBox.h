#pragma once
#include <algorithm>
#include <limits>
#include "ZelMathPoint.h"

// Axis-aligned box. A default box is empty (low corner above high corner).
class ZelMathBox {
 public:
  ZelMathBox() = default;
  ZelMathBox(const ZelMathPoint& iLow, const ZelMathPoint& iHigh) : _low(iLow), _high(iHigh) {}
  ZelMathBox(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax)
      : _low(xmin, ymin, zmin), _high(xmax, ymax, zmax) {}

  bool IsEmpty() const { return _low.x > _high.x || _low.y > _high.y || _low.z > _high.z; }
  void GetExtremities(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin, double& zmax) const {
    xmin = _low.x; xmax = _high.x; ymin = _low.y; ymax = _high.y; zmin = _low.z; zmax = _high.z;
  }
  void GetLimits(ZelMathPoint& oLow, ZelMathPoint& oHigh) const { oLow = _low; oHigh = _high; }
  // The six limits in the order xmin, xmax, ymin, ymax, zmin, zmax.
  void GetLimits(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin, double& zmax) const {
    GetExtremities(xmin, xmax, ymin, ymax, zmin, zmax);
  }
  // The corners with a status: 0, or E_FAIL (0x80004005, corner unchanged) for an empty box.
  int GetLowLimit(ZelMathPoint& oLow) const { if (IsEmpty()) return static_cast<int>(0x80004005u); oLow = _low; return 0; }
  int GetHighLimit(ZelMathPoint& oHigh) const { if (IsEmpty()) return static_cast<int>(0x80004005u); oHigh = _high; return 0; }
  // Scales the box about its centre by iFactor (1 leaves it as it is; an empty box stays empty).
  void LocalScale(double iFactor) {
    if (IsEmpty()) return;
    const ZelMathPoint c = Center();
    _low = c + (_low - c) * iFactor;
    _high = c + (_high - c) * iFactor;
  }
  // 0 for an empty box.
  double GetVolume() const {
    if (IsEmpty()) return 0.0;
    const ZelMathVector s = Size();
    return s.x * s.y * s.z;
  }
  const ZelMathPoint& Low() const { return _low; }
  ZelMathPoint GetLowLimit() const { return _low; }
  ZelMathPoint GetHighLimit() const { return _high; }
  const ZelMathPoint& High() const { return _high; }
  ZelMathVector Size() const { return _high - _low; }
  double Diagonal() const { return IsEmpty() ? 0.0 : (_high - _low).Norm(); }
  ZelMathPoint Center() const { return {(_low.x + _high.x) / 2, (_low.y + _high.y) / 2, (_low.z + _high.z) / 2}; }

  void Add(const ZelMathPoint& p) {
    if (IsEmpty()) { _low = _high = p; return; }
    _low = {std::min(_low.x, p.x), std::min(_low.y, p.y), std::min(_low.z, p.z)};
    _high = {std::max(_high.x, p.x), std::max(_high.y, p.y), std::max(_high.z, p.z)};
  }
  void Add(const ZelMathBox& b) { if (!b.IsEmpty()) { Add(b._low); Add(b._high); } }
  // Grows the box to hold iBox too.
  void AddInside(const ZelMathBox& iBox) { Add(iBox); }
  // Grows the box by iLength on every side.
  void Inflate(double iLength) {
    if (IsEmpty()) return;
    _low = {_low.x - iLength, _low.y - iLength, _low.z - iLength};
    _high = {_high.x + iLength, _high.y + iLength, _high.z + iLength};
  }
  bool Contains(const ZelMathPoint& p) const {
    return p.x >= _low.x && p.x <= _high.x && p.y >= _low.y && p.y <= _high.y && p.z >= _low.z && p.z <= _high.z;
  }
  // 0.0 for an empty box.
  double Volume() const {
    if (IsEmpty()) return 0.0;
    const ZelMathVector s = _high - _low;
    return s.x * s.y * s.z;
  }
  // True when iBox lies inside this box (boundaries included); false for an empty box
  // on either side.
  bool IsContaining(const ZelMathBox& iBox) const {
    return !IsEmpty() && !iBox.IsEmpty() && Contains(iBox._low) && Contains(iBox._high);
  }
  bool operator==(const ZelMathBox&) const = default;

 private:
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  ZelMathPoint _low{kInf, kInf, kInf};
  ZelMathPoint _high{-kInf, -kInf, -kInf};
};

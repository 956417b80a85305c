#pragma once
#include <cmath>
#include <stdexcept>

// Raised by the validating accessors of a tolerance that holds no usable value.
class ZelToleranceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Model tolerances of a geometry factory, in model length units.
class ZelTolerance {
 public:
  explicit ZelTolerance(double iResolution = 0.001, int iScale = 1) : _resolution(iResolution), _scale(iScale) {}
  // Length tolerance through the validating accessor.
  double EpsgForLengthTest() const {
    if (!(_resolution > 0.0) || !std::isfinite(_resolution)) throw ZelToleranceError("invalid length tolerance");
    return _resolution;
  }
  double GetResolution() const { return _resolution; }
  int GetScale() const { return _scale; }
  // Two points closer than this are one point: the resolution.
  double GetCoincidenceLength() const { return _resolution; }
  // Points of a sampled curve closer than this are merged: ten times the resolution.
  double GetPointMergeLength() const { return 10.0 * _resolution; }
  // Largest model length the factory handles.
  double GetModelSize() const { return _resolution * 1.0e7; }

 private:
  double _resolution;
  int _scale;
};

// The platform's default tolerance (resolution 0.001, scale 1), valid for the whole process.
inline const ZelTolerance& ZelGetDefaultTolerance() {
  static const ZelTolerance sDefault(0.001, 1);
  return sDefault;
}

#pragma once
#include <ostream>

// Three coordinates and their access, shared by points and vectors. T is the type made of
// it, so that points and vectors stay apart.
template <class T>
class ZelMathTriple {
 public:
  double x = 0.0, y = 0.0, z = 0.0;
  constexpr ZelMathTriple() = default;
  constexpr ZelMathTriple(double iX, double iY, double iZ) : x(iX), y(iY), z(iZ) {}

  double GetX() const { return x; }
  double GetY() const { return y; }
  double GetZ() const { return z; }
  void SetCoord(double iX, double iY, double iZ) { x = iX; y = iY; z = iZ; }
  void GetCoord(double& oX, double& oY, double& oZ) const { oX = x; oY = y; oZ = z; }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  bool operator==(const ZelMathTriple&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const T& t) { return os << t.x << " " << t.y << " " << t.z; }
};

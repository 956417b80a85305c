#pragma once
// Analytic fields for the grid tests, written by hand, and a render-and-mesh helper.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "NoxSharedPtr.h"
#include "PolyBodyHelpers.h"
#include "PolyBodyHelpersGrid.h"
#include "ScalarGridField.h"
#include "ScalarGridFloatVec.h"
#include "ScalarGridRender.h"
#include "ScalarGridSSVG.h"
#include "ZelMathConstants.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshMeasures.h"

namespace gridtest {

// A field given point by point.
class PointField : public SF::ScalarGridField {
 public:
  void EvaluateBlock(const float* iXYZ, size_t iCount, float* oValues) const override {
    for (size_t i = 0; i < iCount; ++i)
      oValues[i] = static_cast<float>(At(iXYZ[3 * i], iXYZ[3 * i + 1], iXYZ[3 * i + 2]));
  }
  virtual double At(double x, double y, double z) const = 0;
};

class SphereField : public PointField {
 public:
  SphereField(double iRadius, ZelMathPoint iCentre = {}) : _r(iRadius), _c(iCentre) {}
  double At(double x, double y, double z) const override {
    return std::sqrt((x - _c.x) * (x - _c.x) + (y - _c.y) * (y - _c.y) + (z - _c.z) * (z - _c.z)) - _r;
  }
  double GetLipschitzBound() const override { return 1.0; }

 private:
  double _r;
  ZelMathPoint _c;
};

// Torus around the z axis.
class TorusField : public PointField {
 public:
  TorusField(double iMajor, double iMinor) : _major(iMajor), _minor(iMinor) {}
  double At(double x, double y, double z) const override {
    const double q = std::sqrt(x * x + y * y) - _major;
    return std::sqrt(q * q + z * z) - _minor;
  }
  double GetLipschitzBound() const override { return 1.0; }

 private:
  double _major, _minor;
};

// Gyroid of period L: g = sin(wx)cos(wy) + sin(wy)cos(wz) + sin(wz)cos(wx), w = 2 pi / L.
// Its gradient is at most sqrt(3) w long.
inline double Gyroid(double w, double x, double y, double z) {
  return std::sin(w * x) * std::cos(w * y) + std::sin(w * y) * std::cos(w * z) + std::sin(w * z) * std::cos(w * x);
}

// The solid g / w < 0, unbounded: the grid cuts it.
class GyroidSolidField : public PointField {
 public:
  explicit GyroidSolidField(double iPeriod) : _w(2.0 * ZelPI / iPeriod) {}
  double At(double x, double y, double z) const override { return Gyroid(_w, x, y, z) / _w; }
  double GetLipschitzBound() const override { return std::sqrt(3.0); }

 private:
  double _w;
};

// A gyroid sheet |g| / w - t / 2 inside the cube of half side a around the origin.
class GyroidSheetInBoxField : public PointField {
 public:
  GyroidSheetInBoxField(double iPeriod, double iThickness, double iHalfSide)
      : _w(2.0 * ZelPI / iPeriod), _t(iThickness), _a(iHalfSide) {}
  double At(double x, double y, double z) const override {
    const double sheet = std::abs(Gyroid(_w, x, y, z)) / _w - 0.5 * _t;
    const double box = std::max({std::abs(x), std::abs(y), std::abs(z)}) - _a;
    return std::max(sheet, box);
  }
  double GetLipschitzBound() const override { return std::sqrt(3.0); }

 private:
  double _w, _t, _a;
};

// Union of spheres.
class SpheresField : public PointField {
 public:
  void Add(double iRadius, ZelMathPoint iCentre) { _spheres.emplace_back(iRadius, iCentre); }
  double At(double x, double y, double z) const override {
    double v = 1e30;
    for (const auto& s : _spheres) v = std::min(v, s.At(x, y, z));
    return v;
  }
  double GetLipschitzBound() const override { return 1.0; }

 private:
  std::vector<SphereField> _spheres;
};

enum class Kind { Dense, Sparse };
inline std::string KindName(Kind k) { return k == Kind::Dense ? "Dense" : "Sparse"; }

inline std::unique_ptr<SF::ScalarGrid> MakeGrid(Kind iKind) {
  if (iKind == Kind::Dense) return std::make_unique<SF::ScalarGridFloatVec>();
  return std::make_unique<SF::ScalarGridSSVG>();
}

inline HRESULT SizeGrid(SF::ScalarGrid& ioGrid, Kind iKind) {
  return iKind == Kind::Dense ? SF::PolyBodyHelpers::ResizeGridScalarField(ioGrid)
                              : SF::PolyBodyHelpersGrid::ResizeGridScalarField(
                                    ioGrid, SF::PolyBodyHelpersGrid::createThreadPool());
}

// A grid of the given kind and step over iBox, rendered with iField.
inline std::unique_ptr<SF::ScalarGrid> RenderedGrid(Kind iKind, const ZelMathBox& iBox, double iStep,
                                                    const SF::ScalarGridField& iField,
                                                    SF::ScalarGridRenderStats* oStats = nullptr) {
  auto grid = MakeGrid(iKind);
  if (ZelFailed(SF::PolyBodyHelpers::GridFromBox(iBox, iStep, 0.5 * iBox.Diagonal(), *grid))) return nullptr;
  if (ZelFailed(SizeGrid(*grid, iKind))) return nullptr;
  if (ZelFailed(SF::ScalarGridRender::Render(*grid, iField, 0.0f, nullptr, oStats))) return nullptr;
  return grid;
}

inline nox::SharedPtr<ZelIPolyMesh> NewMesh() {
  return nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New(0, false, false));
}

// The iso-surface at 0 of iField over iBox (null on failure).
inline nox::SharedPtr<ZelIPolyMesh> MeshOf(Kind iKind, const ZelMathBox& iBox, double iStep,
                                           const SF::ScalarGridField& iField, double iDecimation = 0.0) {
  auto grid = RenderedGrid(iKind, iBox, iStep, iField);
  if (!grid) return nullptr;
  auto mesh = NewMesh();
  const ZelTolerance tolerance;
  if (ZelFailed(SF::PolyBodyHelpers::MeshFromScalarGrid(nullptr, tolerance, 0.0, *grid, *mesh, iDecimation)))
    return nullptr;
  return mesh;
}

// The triangles of a mesh as point triples, each turned to start at its least point
// (keeping its orientation), in order: equal for meshes with the same triangles.
inline std::vector<std::array<double, 9>> CanonicalTriangles(const ZelIPolyMesh& iMesh) {
  const std::vector<ZelMathPoint> points = iMesh.GetPoints();
  std::vector<std::array<double, 9>> out;
  for (const auto& t : iMesh.GetTriangles()) {
    std::array<std::array<double, 3>, 3> p;
    for (int c = 0; c < 3; ++c) {
      const ZelMathPoint& q = points[static_cast<size_t>(t[c])];
      p[static_cast<size_t>(c)] = {q.x, q.y, q.z};
    }
    const size_t first = static_cast<size_t>(std::min_element(p.begin(), p.end()) - p.begin());
    std::array<double, 9> row;
    for (size_t c = 0; c < 3; ++c)
      for (size_t k = 0; k < 3; ++k) row[3 * c + k] = p[(first + c) % 3][k];
    out.push_back(row);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// iMesh is closed, of one piece without handles (Euler characteristic 2), and encloses
// iVolume within 1 %.
inline void ExpectClosedBallOfVolume(const ZelIPolyMesh& iMesh, double iVolume) {
  ZelPolyMeshCheckReport report;
  ASSERT_EQ(ZelPolyMeshChecker::Run(iMesh, report), S_OK);
  EXPECT_TRUE(report.IsClosed());
  EXPECT_EQ(report.GetEulerCharacteristic(), 2);
  ZelPolyMeshMassProperties properties;
  ASSERT_EQ(ZelPolyMeshMeasures::Compute(iMesh, properties), S_OK);
  EXPECT_NEAR(properties.volume / iVolume, 1.0, 0.01);
}

inline ZelMathBox CubeBox(double iHalfSide) {
  return ZelMathBox(-iHalfSide, iHalfSide, -iHalfSide, iHalfSide, -iHalfSide, iHalfSide);
}

}  // namespace gridtest

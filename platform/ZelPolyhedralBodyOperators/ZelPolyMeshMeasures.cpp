#include "ZelPolyMeshMeasures.h"
#include <Eigen/Dense>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include "ZelMathBox.h"

namespace {

// Sums over the tetrahedra (reference point, a, b, c) of the triangles.
struct Moments {
  double volume = 0.0;
  double area = 0.0;
  Eigen::Vector3d first = Eigen::Vector3d::Zero();   // integral of p
  Eigen::Matrix3d second = Eigen::Matrix3d::Zero();  // integral of p p^T

  void Add(const Moments& o) {
    volume += o.volume;
    area += o.area;
    first += o.first;
    second += o.second;
  }
};

}  // namespace

HRESULT ZelPolyMeshMeasures::Compute(const ZelIPolyMesh& iMesh, ZelPolyMeshMassProperties& oProperties) {
  ZelPolyMeshCheckReport report;
  if (HRESULT hr = ZelPolyMeshChecker::KeptOrRun(iMesh, report); ZelFailed(hr)) return hr;
  return Compute(iMesh, report, oProperties);
}

HRESULT ZelPolyMeshMeasures::Compute(const ZelIPolyMesh& iMesh, const ZelPolyMeshCheckReport& iReport,
                                     ZelPolyMeshMassProperties& oProperties) {
  if (!iReport.IsClosed() || iReport.triangleCount != iMesh.GetTriangleCount()) {
    ZEL_DIAG_ERROR("the mesh is not closed: mass properties are undefined");
    return E_FAIL;
  }
  const auto& points = iMesh.GetPoints();
  const auto& triangles = iMesh.GetTriangles();
  // Moments about a point near the solid keep the sums well conditioned.
  const ZelMathBox box = tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, points.size(), 65536), ZelMathBox(),
      [&](const tbb::blocked_range<size_t>& r, ZelMathBox b) {
        for (size_t i = r.begin(); i != r.end(); ++i) b.Add(points[i]);
        return b;
      },
      [](ZelMathBox a, const ZelMathBox& b) {
        if (!b.IsEmpty()) {
          a.Add(b.Low());
          a.Add(b.High());
        }
        return a;
      });
  const ZelMathPoint ref = box.Center();
  auto local = [&](int iIndex) {
    const ZelMathPoint& p = points[static_cast<size_t>(iIndex)];
    return Eigen::Vector3d(p.x - ref.x, p.y - ref.y, p.z - ref.z);
  };
  const Moments m = tbb::parallel_deterministic_reduce(
      tbb::blocked_range<size_t>(0, triangles.size(), 8192), Moments(),
      [&](const tbb::blocked_range<size_t>& r, Moments acc) {
        for (size_t t = r.begin(); t != r.end(); ++t) {
          const Eigen::Vector3d a = local(triangles[t][0]), b = local(triangles[t][1]), c = local(triangles[t][2]);
          const double v = a.dot(b.cross(c)) / 6.0;
          const Eigen::Vector3d s = a + b + c;
          acc.volume += v;
          acc.area += 0.5 * (b - a).cross(c - a).norm();
          acc.first += v * s / 4.0;
          acc.second += (v / 20.0) * (a * a.transpose() + b * b.transpose() + c * c.transpose() + s * s.transpose());
        }
        return acc;
      },
      [](Moments x, const Moments& y) {
        x.Add(y);
        return x;
      });
  if (!(m.volume > 0.0)) {
    ZEL_DIAG_ERROR("the mesh encloses no positive volume (inward orientation?)");
    return E_FAIL;
  }
  const Eigen::Vector3d d = m.first / m.volume;  // centre relative to ref
  const Eigen::Matrix3d central = m.second - m.volume * d * d.transpose();
  const Eigen::Matrix3d inertia = central.trace() * Eigen::Matrix3d::Identity() - central;
  oProperties.volume = m.volume;
  oProperties.area = m.area;
  oProperties.centre = ZelMathPoint(ref.x + d.x(), ref.y + d.y(), ref.z + d.z());
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) oProperties.inertia(i, j) = inertia(i, j);
  return S_OK;
}

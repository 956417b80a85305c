/*
 * Computes the length-weighted centroid of a section's polylines, and sweeps a section about an
 * axis into a GC model. The sweep runs in two phases. It first checks the arguments and copies the
 * polylines out of the source wires, then builds one turned section after another from those
 * copies. The factory changes only in the second phase, and each body made there is recorded so
 * that a failure can take them all back.
 */
#include "GeneralizedCylinderRevolution.h"
#include <cmath>
#include "LatticeCallLog.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"
#include "ZelMathTransformation.h"
#include "ZelTopTools.h"

namespace lattice::qx {
namespace {

bool IsFinite(const ZelMathPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

HRESULT GetGCCrossSectionCentroid(ZelGeoFactory*, ZelTopData*, std::vector<ZelWire*>& iWires, ZelMathPoint& oCentroid) {
  ZelMathVector sum;
  double length = 0.0;
  for (const ZelWire* wire : iWires) {
    if (!wire) continue;
    for (int e = 0; e < wire->GetEdgeCount(); ++e) {
      const ZelEdge* edge = wire->GetEdge(e);
      // A null edge stands for an empty polyline, so the loop below adds nothing for it.
      const auto& polyline = edge ? edge->GetPolyline() : std::vector<ZelMathPoint>();
      for (size_t i = 1; i < polyline.size(); ++i) {
        if (!IsFinite(polyline[i - 1]) || !IsFinite(polyline[i])) return E_INVALIDARG;
        const double l = polyline[i].DistanceTo(polyline[i - 1]);
        // The segment's midpoint counts as often as the segment is long: from (0,0,0) to (2,0,0)
        // it adds (1,0,0) * 2 = (2,0,0), and dividing by the length 2 gives the midpoint back.
        sum = sum + (polyline[i - 1].AsVector() + polyline[i].AsVector()) * (0.5 * l);
        length += l;
      }
    }
  }
  // An empty list, null wires and edges of zero length all end here, before the division.
  if (!(length > 0)) {
    ZelDiag::NotSatisfied("GetGCCrossSectionCentroid", ZEL_FILE_STEM, __LINE__, "the wires have a length");
    return E_INVALIDARG;
  }
  oCentroid = ZelMathPoint() + sum / length;
  return S_OK;
}

HRESULT CreateGeneralyzedCylinderByCrossSectionRevolution(ZelGeoFactory* iFactory, ZelTopData*,
                                                          std::vector<ZelWire*>& iWires, int iCount,
                                                          ZelMathPoint iOrigin, ZelMathVector iAxis, double iStart,
                                                          double iEnd, GCModel& ioModel) {
  // The call is logged before the checks, so refused calls appear in the log as well.
  lattice::calllog::Append("CreateGeneralyzedCylinderByCrossSectionRevolution",
                           {iCount, static_cast<long long>(iWires.size())},
                           {iOrigin.x, iOrigin.y, iOrigin.z, iAxis.x, iAxis.y, iAxis.z, iStart, iEnd});
  ioModel.clear();
  auto refuse = [](const char* iWhat) {
    ZelDiag::NotSatisfied("CreateGeneralyzedCylinderByCrossSectionRevolution", ZEL_FILE_STEM, __LINE__, iWhat);
    return E_INVALIDARG;
  };
  if (!iFactory) return refuse("iFactory != nullptr");
  if (iCount < 1) return refuse("iCount >= 1");
  const double axisLength = iAxis.Norm();
  if (!(std::isfinite(axisLength) && axisLength > 0)) return refuse("a finite axis that is not zero");
  if (!std::isfinite(iStart) || !std::isfinite(iEnd) || !IsFinite(iOrigin)) return refuse("finite angles and origin");
  if (iWires.empty()) return refuse("a wire");
  // The polylines are copied and checked for every wire before the first body is made, so these
  // refusals have nothing to undo.
  std::vector<std::vector<std::vector<ZelMathPoint>>> sections;  // per wire, per edge, the polyline
  for (const ZelWire* wire : iWires) {
    if (!wire || wire->GetEdgeCount() == 0) return refuse("every wire has edges");
    std::vector<std::vector<ZelMathPoint>> edges;
    for (int e = 0; e < wire->GetEdgeCount(); ++e) {
      const ZelEdge* edge = wire->GetEdge(e);
      if (!edge || edge->GetPolyline().size() < 2) return refuse("every edge has a polyline");
      edges.push_back(edge->GetPolyline());
    }
    sections.push_back(std::move(edges));
  }
  std::vector<ZelBody*> made;
  auto undo = [&]() {
    for (ZelBody* body : made) iFactory->Remove(body, 1);
    ioModel.clear();
    return E_INVALIDARG;
  };
  for (int j = 0; j <= iCount; ++j) {
    // Both ends are included: from 0 to pi with iCount = 4 the angles are 0, pi/4, pi/2, 3pi/4 and
    // pi. A full turn therefore ends with a section that lies on the first one but has wires of
    // its own.
    const double angle = iStart + (iEnd - iStart) * static_cast<double>(j) / iCount;
    const ZelMathTransformation turn = ZelMathTransformation::Rotation(iAxis, angle);
    std::vector<ZelWire*> section;
    for (const auto& edges : sections) {
      std::vector<std::vector<ZelMathPoint>> turned = edges;
      for (auto& polyline : turned)
        for (ZelMathPoint& p : polyline) p = iOrigin + turn * (p - iOrigin);
      ZelBody* body = ZelTopTools::CreateWireBody(*iFactory, turned);
      if (!body) return undo();
      // Recorded at once, so that undo also removes the bodies of a section that is only partly
      // built.
      made.push_back(body);
      section.push_back(static_cast<ZelWire*>(body->GetDomain(0)));
    }
    ioModel.push_back(std::move(section));
  }
  return S_OK;
}

}  // namespace lattice::qx

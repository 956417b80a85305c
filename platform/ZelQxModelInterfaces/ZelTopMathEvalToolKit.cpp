#include "ZelTopMathEvalToolKit.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"

ZelTopMathEvalToolKit::ZelTopMathEvalToolKit(const ZelGeoFactory* iFactory, ZelSoftwareConfiguration* iConfig)
    : _tolerance(iFactory ? &iFactory->GetTolerance() : nullptr), _config(iConfig) {}

int ZelTopMathEvalToolKit::EstimateCenterPointAndNormalOnFaceSupport(const ZelFace* iFace, ZelMathPoint& ioCenter,
                                                                     ZelMathVector& ioNormal) const {
  if (!iFace) return static_cast<int>(0x80070057u);
  const auto& points = iFace->GetPoints();
  ZelMathVector normal;   // twice the vector area
  ZelMathVector moment;   // sum of twice-area-weighted centroids
  double area2 = 0.0;
  for (const auto& t : iFace->GetTriangles()) {
    const ZelMathPoint& a = points[static_cast<size_t>(t[0])];
    const ZelMathPoint& b = points[static_cast<size_t>(t[1])];
    const ZelMathPoint& c = points[static_cast<size_t>(t[2])];
    const ZelMathVector n = (b - a).Cross(c - a);
    const double w = n.Norm();
    normal = normal + n;
    moment = moment + (a.AsVector() + b.AsVector() + c.AsVector()) * (w / 3.0);
    area2 += w;
  }
  if (!(area2 > 0.0) || !(normal.Norm() > 0.0)) return static_cast<int>(0x80004005u);
  ioCenter = ZelMathPoint() + moment / area2;
  ioNormal = normal.Normalized();
  return 0;
}

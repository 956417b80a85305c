#include "ZelCreateFaceAnalyzer.h"
#include <cmath>
#include <new>
#include "ZelCells.h"
#include "ZelTopMathEvalToolKit.h"

namespace {
class FaceAnalyzer final : public ZelFaceAnalyzer {
 public:
  explicit FaceAnalyzer(const ZelFace& iFace) : _face(iFace) {}
  int GetPointAndDirections(ZelMathPoint& oPoint, double& oUnused, ZelMathVector& oFirst,
                            ZelMathVector& oSecond) const override {
    ZelMathPoint centre;
    ZelMathVector normal;
    const ZelTopMathEvalToolKit toolkit(static_cast<const ZelTolerance*>(nullptr), nullptr);
    if (toolkit.EstimateCenterPointAndNormalOnFaceSupport(&_face, centre, normal) < 0) return static_cast<int>(0x80004005u);
    ZelMathVector first, second;
    if (_face.IsPlanar()) {
      first = _face.GetPlane().GetFirstDirection();
      second = _face.GetPlane().GetSecondDirection();
      if (first.Cross(second).Dot(normal) < 0) second = -second;
    } else {
      const ZelMathVector axis = std::abs(normal.x) > 0.9 ? ZelMathVector(0, 1, 0) : ZelMathVector(1, 0, 0);
      first = (axis - normal * normal.Dot(axis)).Normalized();
      second = normal.Cross(first);
    }
    oPoint = centre;
    oUnused = _face.GetArea();
    oFirst = first;
    oSecond = second;
    return 0;
  }

 private:
  const ZelFace& _face;
};
}  // namespace

ZelFaceAnalyzer* ZelCreateFaceAnalyzer(ZelSoftwareConfiguration*, const ZelFace* iFace, bool, void*) {
  if (!iFace) return nullptr;
  return new (std::nothrow) FaceAnalyzer(*iFace);
}

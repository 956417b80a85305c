#pragma once
// Images of bodies under a transformation: each added body is copied, topology and
// geometry (see ZelCloneManager), into a new body of the factory whose points, polylines,
// triangulations and planes are mapped by the transformation.
#include "ZelCloneManager.h"

class ZelTransfoManager : public ZelCloneManager {
 public:
  // The one manager type: the image as a new body.
  static constexpr int kNewBodyImage = 10;

  // iConfig may be null. Run refuses (E_INVALIDARG, with a line) a type other than 10 or
  // a transformation that cannot be inverted.
  ZelTransfoManager(const ZelMathTransformation& iTransformation, ZelGeoFactory* iFactory, int iType,
                    ZelSoftwareConfiguration* iConfig);
  HRESULT Run();
  const ZelMathTransformation& GetTransformation() const { return _transformationOfImages; }

 private:
  ZelMathTransformation _transformationOfImages;
  int _type;
};

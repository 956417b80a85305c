#pragma once
// Evaluation toolkit of an operator: the tolerance and configuration it evaluates with,
// and evaluations on the supports of faces.
class ZelTolerance;
class ZelSoftwareConfiguration;
class ZelGeoFactory;
class ZelFace;
class ZelMathPoint;
class ZelMathVector;

class ZelTopMathEvalToolKit {
 public:
  ZelTopMathEvalToolKit(const ZelTolerance* iTolerance, ZelSoftwareConfiguration* iConfig)
      : _tolerance(iTolerance), _config(iConfig) {}
  // The factory's tolerance (none for a null factory); the configuration may be null.
  ZelTopMathEvalToolKit(const ZelGeoFactory* iFactory, ZelSoftwareConfiguration* iConfig);
  const ZelTolerance* GetTolerance() const { return _tolerance; }
  ZelSoftwareConfiguration* GetSoftwareConfiguration() const { return _config; }

  // The area centroid and the unit normal (Newell's, from the triangles' orientation) of
  // the face's triangulation. 0; E_INVALIDARG (0x80070057) for a null face; E_FAIL
  // (0x80004005) for a face without area, the outputs then unchanged.
  int EstimateCenterPointAndNormalOnFaceSupport(const ZelFace* iFace, ZelMathPoint& ioCenter,
                                                ZelMathVector& ioNormal) const;

 private:
  const ZelTolerance* _tolerance;
  ZelSoftwareConfiguration* _config;
};

#pragma once
// Analysis of a face's support: a point of the face and two in-plane directions.
class ZelSoftwareConfiguration;
class ZelFace;
class ZelMathPoint;
class ZelMathVector;

class ZelFaceAnalyzer {
 public:
  virtual ~ZelFaceAnalyzer() = default;
  // A point of the face (its area centroid), a value the caller does not use (the face's
  // area), and two orthonormal in-plane directions whose cross product is the face's
  // normal (its plane's directions for a planar face, else from its triangulation).
  // 0; E_FAIL (0x80004005, outputs unchanged) for a face without area.
  virtual int GetPointAndDirections(ZelMathPoint& oPoint, double& oUnused, ZelMathVector& oFirst,
                                    ZelMathVector& oSecond) const = 0;
};

// A new analyser of iFace (borrowed; the caller deletes the analyser); null for a null
// face. The flag and the last argument are the host's options and change nothing here.
ZelFaceAnalyzer* ZelCreateFaceAnalyzer(ZelSoftwareConfiguration* iConfig, const ZelFace* iFace, bool iFlag,
                                       void* iReserved);

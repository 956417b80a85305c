#pragma once
// The body between two faces that the generalized-cylinder lattices fill: the frustum
// [0,X]x[0,Y] at z = 0 to the TX x TY rectangle centred over it at z = Z (a box when the
// top is the bottom), bottom and top split into strips along x, optionally with a second
// box beyond x = X that shares the face x = X; and look-ups of its faces and edges by
// position. The host's lattice commands and the tests build their bodies with it.
#include <vector>

class ZelBody;
class ZelEdge;
class ZelFace;
class ZelGeoFactory;
class ZelVolume;

struct ZelGCShape {
  double x = 10, y = 10, z = 10;
  double topX = -1, topY = -1;  // not positive: the top is the bottom
  int bottomStrips = 1, topStrips = 1;
  bool secondBox = false;
  bool exact = true;  // mark the body's topology exact

  ZelBody* Make(ZelGeoFactory& ioFactory) const;

  // The body's volume of that index (from 1), null beyond its count.
  static ZelVolume* Volume(const ZelBody& iBody, int iIndex = 1);
  // The faces of the first volume lying in the plane z = iZ, in order of their x.
  static std::vector<ZelFace*> FacesAtZ(const ZelBody& iBody, double iZ);
  // The edge of a face's outer loop at constant y, the lowest in y or the highest.
  static ZelEdge* EdgeAtY(const ZelFace& iFace, bool iHighY);
};

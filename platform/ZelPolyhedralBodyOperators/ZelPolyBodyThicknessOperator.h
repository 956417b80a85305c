#pragma once
// Thickening of a planar sheet into a closed slab: the sheet moved by iThickness1 along
// its normal (the area-weighted normal of its triangles, counter-clockwise seen from its
// outside) and by iThickness2 against it, joined by side walls on its boundary edges
// (those of holes included). The slab is oriented outward and is closed whenever the
// sheet is an edge-manifold triangulation with consistent orientation.
class ZelPolyBody;
class ZelMathTransformation;

class ZelPolyBodyThicknessOperator {
 public:
  ZelPolyBodyThicknessOperator() = default;
  // The body that receives the slab as one more face (borrowed; a reference is taken).
  void SetOutputPolyBody(ZelPolyBody* iBody);
  // The host's option of shifting the border orthogonally to the walls; the walls here
  // always stand along the normal, whatever it says.
  void SetOrthogonalBorderShift(bool iShift) { _orthogonalBorderShift = iShift; }
  void SetThicknessValues(double iThickness1, double iThickness2) {
    _thickness1 = iThickness1;
    _thickness2 = iThickness2;
  }
  // Thickens the merged faces of iBody (points of equal coordinates welded), mapped by
  // iTransformation when it is given. 0; E_INVALIDARG (0x80070057) for no input or output
  // body or thickness values that are not finite or whose sum is not positive; E_FAIL
  // (0x80004005) for a sheet without area. The last two arguments are reserved.
  int Run(ZelPolyBody* iBody, const ZelMathTransformation* iTransformation, void* iReserved1, void* iReserved2);
  // The output body after a successful run, else null.
  ZelPolyBody* GetResult() const;

 private:
  ZelPolyBody* _output = nullptr;
  bool _orthogonalBorderShift = false;
  bool _done = false;
  double _thickness1 = 0.0, _thickness2 = 0.0;
};

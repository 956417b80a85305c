#pragma once
// The run shared by the conformal GC lattice extensions (between two faces, between two
// lists of faces): the duplicate of the input body, the cavity body of the volume with
// its open and stitching faces, the pattern scaled into the unit cube, the subdivision
// counts, the cylinder, the generation, the cleaning against the cavity, the clash test
// when the volume has stitching faces, and the cleaned lattice attached as the bar
// graph "#BG.1" of a new group on the volume (ZelLatticeResultAssembly). A variant gives
// its faces' checks, the extent of its faces, its cylinder and its generation policy.
//
// Console lines name "RunOperator" and the variant's source file; errors carry the
// variant's request parameter. The wires of the cylinder are removed from the factory on
// every exit, the cavity body too.
#include <memory>
#include <string>
#include <string_view>
#include "GeneralizedCylinder.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelLatticeOperatorIds.h"

class LatticeNBModel;
class ZelFace;
class ZelVolume;

class ZelConformalGCLatticeRun : public ZelImplicitOperTopExt {
 public:
  int RunOperator() override;

  // Subdivision count of a length: floor(iLength / iBarLength), at least 3; 3 for a
  // quotient that is not finite or does not fit 32 bits.
  static int SubdivisionCount(double iLength, double iBarLength);
  // The largest side of a face's box.
  static double LargestSide(const ZelFace& iFace);

  ZelBody* GetInputBody() const { return _inputBody; }
  ZelVolume* GetVolume() const { return _volume; }
  double GetBarLength() const { return _barLength; }
  double GetBarRadius() const { return _barRadius; }
  const std::shared_ptr<LatticeNBModel>& GetLatticePatternNBModel() const { return _latticePatternNBModel; }

 protected:
  ZelConformalGCLatticeRun(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelConformalGCLatticeRun() override;

  // What the variants differ in.
  virtual std::string_view File() const = 0;
  virtual const char* RequestTag() const = 0;           // "GC", "GCMultiFace"
  virtual const char* CavityDumpLine() const = 0;       // the line text of the cavity dump's name
  virtual ZelLatticeOperatorIds::Switch DumpSwitch() const = 0;
  // Refusals and exactness of the faces: 0, or 1 after the lines (and the error).
  virtual int CheckFaces() = 0;
  // The length E of the support count: the larger of the largest sides of the two sides.
  virtual double SupportExtent() const = 0;
  virtual HRESULT MakeCylinder(int& ioSupportCount, lattice::qx::GCModel& oModel) = 0;
  // NURBS first and LINEAR on failure, or LINEAR only.
  virtual bool TriesNURBSFirst() const = 0;

  // Stores error iId (an input error when iInput) with the request parameter, and the
  // role as diagnostic parameter when given.
  void RaiseError(const char* iId, bool iInput, const char* iRole = nullptr);
  // The 9350 check of one face: 0, or 1 after the error and its line.
  int CheckExactFace(const ZelFace* iFace, bool iSupport);

  ZelBody* _inputBody;
  ZelVolume* _volume;
  double _barLength;
  double _barRadius;
  std::shared_ptr<LatticeNBModel> _latticePatternNBModel;

 private:
  std::string DumpPath(const std::string& iName) const;
};

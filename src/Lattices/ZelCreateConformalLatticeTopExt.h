#pragma once
// Extension of the conformal lattice operator: its parameters and its run.
#include <memory>
#include "ZelLatticeAttachmentExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelNoxMemoryPool.h"

class LatticeNBModel;
class ZelVolume;
namespace lattice::poly {
class LatticeFrameFields;
}

class ZelCreateConformalLatticeTopExt : public ZelLatticeAttachmentExt {
  ZEL_DECLARE_POOLED_CLASS(ZelCreateConformalLatticeTopExt)
 public:
  ZelCreateConformalLatticeTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelCreateConformalLatticeTopExt() override;

  const ZelString* GetOperatorId() override;
  // 0, or nonzero after one console line: 1, or the failing status of the formula's
  // print, the frame field's preconditioning or the optimisation with a positive cut-off.
  int RunOperator() override;
  ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) override;
  void Dump(ZelNoxOutput& ioOut) override;
  void WriteInputExt(ZelNoxStream& ioStream) override;
  void RequireDefinitionOfInputAndOutputObjects() override;
  ZEL_EXTENSION_RESULT_ACCESS

  virtual void SetBarLength(double iBarLength);
  virtual void SetBarRadius(double iBarRadius);
  virtual void SetVolume(ZelVolume* iVolume);
  virtual void SetNbIterationsGaussSeidel(int iNbIterations);
  virtual void SetNbIterationsJacobi(int iNbIterations);
  virtual void SetFrameField(lattice::poly::LatticeFrameFields* iFrameField);
  virtual void SetDensityCutOff(double iDensityCutOff);

  // The loader's frame field, owned by the operator it made.
  void AdoptFrameField(std::unique_ptr<lattice::poly::LatticeFrameFields> iFrameField);

  double GetBarLength() const { return _barLength; }
  double GetBarRadius() const { return _barRadius; }
  ZelVolume* GetVolume() const { return _volume; }
  int GetNbIterationsGaussSeidel() const { return _nbIterationsGaussSeidel; }
  int GetNbIterationsJacobi() const { return _nbIterationsJacobi; }
  lattice::poly::LatticeFrameFields* GetFrameField() const { return _frameField; }
  double GetDensityCutOff() const { return _densityCutOff; }

  static constexpr short kRecordVersion = 1;

 private:
  // The lattice of the run into oLattice: 0, or the run's return code.
  int MakeLattice(ZelBody& iCavity, ZelTopData& iTopData, std::unique_ptr<LatticeNBModel>& oLattice);

  ZelBody* _inputBody;
  double _barLength;
  double _barRadius;
  ZelVolume* _volume;
  int _nbIterationsGaussSeidel;
  int _nbIterationsJacobi;
  lattice::poly::LatticeFrameFields* _frameField;
  double _densityCutOff;
  std::unique_ptr<lattice::poly::LatticeFrameFields> _ownedFrameField;
};

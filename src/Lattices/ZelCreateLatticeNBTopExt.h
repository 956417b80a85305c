#pragma once
// Extension of the LatticeNB operator: its inputs and its run.
#include <memory>
#include "ZelLatticeAttachmentExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelNoxMemoryPool.h"

class LatticeNBModel;
class ZelVolume;

class ZelCreateLatticeNBTopExt : public ZelLatticeAttachmentExt {
  ZEL_DECLARE_POOLED_CLASS(ZelCreateLatticeNBTopExt)
 public:
  ZelCreateLatticeNBTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelCreateLatticeNBTopExt() override;

  const ZelString* GetOperatorId() override;
  // 0, or 1 after one console line; a failed print of the formula returns its status.
  int RunOperator() override;
  ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) override;
  void Dump(ZelNoxOutput& ioOut) override;
  // The base record (body and volume), then under a stream header of version 1 and name
  // "" the lattice as a bar-graph record.
  void WriteInputExt(ZelNoxStream& ioStream) override;
  void RequireDefinitionOfInputAndOutputObjects() override;
  ZEL_EXTENSION_RESULT_ACCESS

  virtual void SetVolume(ZelVolume* iVolume);
  virtual void SetLatticeNBModel(std::shared_ptr<LatticeNBModel> iLatticeNBModel);

  ZelVolume* GetVolume() const { return _volume; }
  const std::shared_ptr<LatticeNBModel>& GetLatticeNBModel() const { return _latticeNBModel; }

  static constexpr short kRecordVersion = 1;

 private:
  ZelBody* _inputBody;
  ZelVolume* _volume;
  std::shared_ptr<LatticeNBModel> _latticeNBModel;
};

#pragma once
// Extension of the conformal GC wires lattice operator: its parameters, dump, record and
// the cross-section variant of the conformal GC run (see ZelConformalGCLatticeRun): at
// least two cross-sections, each a list holding a wire; the cylinder is made of the
// caller's wires (left in the factory), all six sides are closed by envelope bars, the
// spline interpolation is tried before the linear one, and the switch
// "ActivateBGCavityIntersectionCheck" forces the clash test.
#include <memory>
#include <vector>
#include "ZelConformalGCLatticeRun.h"
#include "ZelCreateConformalGCWiresLatticeTopOperImpl.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLists.h"
#include "ZelNoxMemoryPool.h"

class ZelCreateConformalGCWiresLatticeTopExt : public ZelConformalGCLatticeRun {
  ZEL_DECLARE_POOLED_CLASS(ZelCreateConformalGCWiresLatticeTopExt)
 public:
  ZelCreateConformalGCWiresLatticeTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelCreateConformalGCWiresLatticeTopExt() override;

  const ZelString* GetOperatorId() override;
  void Dump(ZelNoxOutput& ioOut) override;
  // The base record, then under a stream header (version 1, name ""): "BarLength",
  // "BarRadius", "NbNoxCSInputs" (16 bits), "NbWiresInCS1" ... (16 bits each; 0 for a null
  // list) and the pattern as a bar-graph record. More than 65535 sections, or wires in a
  // section, are not recorded: a line says why and the stream is marked failed.
  void WriteInputExt(ZelNoxStream& ioStream) override;
  // The body, the volume, then the wires of every list that holds one, in order (null
  // wires keep their places).
  void RequireDefinitionOfInputAndOutputObjects() override;
  ZEL_EXTENSION_RESULT_ACCESS

  // Keeps the collection's address only.
  virtual void SetCrossSections(const ZelRawCollPV& iCrossSections) { _crossSections = &iCrossSections; }

  const ZelRawCollPV* GetCrossSections() const { return _crossSections; }
  // The loader's collection and lists, destroyed with the extension; the collection
  // becomes the cross-sections.
  void AdoptCrossSections(std::unique_ptr<ZelRawCollPV> iCollection,
                          std::vector<std::unique_ptr<ZelListPtrZelWire>> iLists);

 protected:
  const ZelConformalGCRunOptions& RunOptions() const override;
  std::string_view File() const override;
  const char* RequestTag() const override { return "GCWires"; }
  const char* CavityDumpLine() const override { return "257"; }
  ZelLatticeOperatorIds::Switch DumpSwitch() const override {
    return ZelLatticeOperatorIds::ConformalGCWiresLatticeDumpPath;
  }
  int CheckInputs() override;
  int BuildCylinder(HRESULT iScaleStatus, lattice::qx::GCModel& oModel) override;
  bool OwnsCylinderWires() const override { return false; }
  bool TriesNURBSFirst() const override { return true; }
  lattice::qx::GCEnvelopeConfig Envelope() const override { return {1, 1, 1, 1, 1, 1}; }

 private:
  // The list of element i (1-based), or null.
  const ZelListPtrZelWire* Section(int i) const;

  const ZelRawCollPV* _crossSections = nullptr;
  std::unique_ptr<ZelRawCollPV> _ownedCrossSections;
  std::vector<std::unique_ptr<ZelListPtrZelWire>> _ownedLists;
};

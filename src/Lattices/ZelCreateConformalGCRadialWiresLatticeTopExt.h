#pragma once
// Extension of the conformal GC radial-wires lattice operator: its parameters, dump,
// record and the revolution variant of the conformal GC run (see
// ZelConformalGCLatticeRun): a reference cross-section of at least two wires; a zero
// axis is refused; the section count is floor(|end - start| R / bar length), at least
// 3 (3 when not finite), R the distance of the section's centroid to the axis, and a
// count beyond kMaxSections or 32 bits is refused; the swept wires are the run's own;
// all six sides are closed by envelope bars; the interpolation is linear only.
#include <memory>
#include "ZelConformalGCLatticeRun.h"
#include "ZelCreateConformalGCRadialWiresLatticeTopOperImpl.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLists.h"
#include "ZelMathConstants.h"
#include "ZelNoxMemoryPool.h"

class ZelCreateConformalGCRadialWiresLatticeTopExt : public ZelConformalGCLatticeRun {
  ZEL_DECLARE_POOLED_CLASS(ZelCreateConformalGCRadialWiresLatticeTopExt)
 public:
  ZelCreateConformalGCRadialWiresLatticeTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                               ZelBody* iInputBody);
  ~ZelCreateConformalGCRadialWiresLatticeTopExt() override;

  const ZelString* GetOperatorId() override;
  void Dump(ZelNoxOutput& ioOut) override;
  // The base record, then under a stream header (version 1, name ""): "BarLength",
  // "BarRadius", "RotationOrigin", "RotationAxis", "RotationStartAngle",
  // "RotationEndAngle", "NbWiresInRefCS" (16 bits; 0 without a list) and the pattern as
  // a bar-graph record. More than 65535 wires are not recorded: a line says why and the
  // stream is marked failed.
  void WriteInputExt(ZelNoxStream& ioStream) override;
  // The body, the volume, then the wires of the list in order (null wires keep their
  // places).
  void RequireDefinitionOfInputAndOutputObjects() override;
  ZEL_EXTENSION_RESULT_ACCESS

  // Keeps the list's address only.
  virtual void SetRefCrossSection(const ZelListPtrZelWire& iWires) { _refCrossSection = &iWires; }
  virtual void SetRotationOrigin(const ZelMathPoint& iOrigin) { _rotationOrigin = iOrigin; }
  virtual void SetRotationAxis(const ZelMathVector& iAxis) { _rotationAxis = iAxis; }
  virtual void SetRotationStartAngle(double iAngle) { _rotationStartAngle = iAngle; }
  virtual void SetRotationEndAngle(double iAngle) { _rotationEndAngle = iAngle; }

  const ZelListPtrZelWire* GetRefCrossSection() const { return _refCrossSection; }
  const ZelMathPoint& GetRotationOrigin() const { return _rotationOrigin; }
  const ZelMathVector& GetRotationAxis() const { return _rotationAxis; }
  double GetRotationStartAngle() const { return _rotationStartAngle; }
  double GetRotationEndAngle() const { return _rotationEndAngle; }
  // The loader's list, destroyed with the extension; it becomes the reference section.
  void AdoptRefCrossSection(std::unique_ptr<ZelListPtrZelWire> iWires);

  // The section count of a sweep: floor(|iEnd - iStart| iRadius / iBarLength), at least
  // 3, and 3 when not finite; false beyond kMaxSections or the 32-bit range.
  static bool SectionCount(double iStart, double iEnd, double iRadius, double iBarLength, int& oCount);

 protected:
  const ZelConformalGCRunOptions& RunOptions() const override;
  std::string_view File() const override;
  const char* RequestTag() const override { return "GCRadialWires"; }
  const char* CavityDumpLine() const override { return "243"; }
  ZelLatticeOperatorIds::Switch DumpSwitch() const override {
    return ZelLatticeOperatorIds::ConformalGCRadialWiresLatticeDumpPath;
  }
  int CheckInputs() override;
  int BuildCylinder(HRESULT iScaleStatus, lattice::qx::GCModel& oModel) override;
  bool TriesNURBSFirst() const override { return false; }
  lattice::qx::GCEnvelopeConfig Envelope() const override { return {1, 1, 1, 1, 1, 1}; }

 private:
  const ZelListPtrZelWire* _refCrossSection = nullptr;
  ZelMathPoint _rotationOrigin{0, 0, 0};
  ZelMathVector _rotationAxis{0, 0, 0};
  double _rotationStartAngle = 0.0;
  double _rotationEndAngle = 2.0 * ZelPI;
  std::unique_ptr<ZelListPtrZelWire> _ownedRefCrossSection;
};

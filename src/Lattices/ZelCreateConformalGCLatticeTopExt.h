#pragma once
// Extension of the conformal GC lattice operator: its parameters, dump, record and the
// two-face variant of the conformal GC run (see ZelConformalGCLatticeRun).
#include <memory>
#include "ZelConformalGCLatticeRun.h"
#include "ZelCreateConformalGCLatticeTopOperImpl.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelNoxMemoryPool.h"

class ZelEdge;
class ZelFace;

class ZelCreateConformalGCLatticeTopExt : public ZelConformalGCLatticeRun {
  ZEL_DECLARE_POOLED_CLASS(ZelCreateConformalGCLatticeTopExt)
 public:
  ZelCreateConformalGCLatticeTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelCreateConformalGCLatticeTopExt() override;

  const ZelString* GetOperatorId() override;
  void Dump(ZelNoxOutput& ioOut) override;
  // The base record, then under a stream header (version 1, name ""): "BarLength",
  // "BarRadius", "NoxInputs" (bits 0 to 5: support face, guide face, support start and
  // end edges, guide start and end edges set) and the pattern as a bar-graph record (an
  // empty one when no pattern is set).
  void WriteInputExt(ZelNoxStream& ioStream) override;
  // The body, the volume (also when null), then the set faces and edges in the order of
  // the mask's bits.
  void RequireDefinitionOfInputAndOutputObjects() override;
  ZEL_EXTENSION_RESULT_ACCESS

  virtual void SetSupportFace(ZelFace* iFace) { _supportFace = iFace; }
  virtual void SetSupportEdgeStart(ZelEdge* iEdge) { _supportEdgeStart = iEdge; }
  virtual void SetSupportEdgeEnd(ZelEdge* iEdge) { _supportEdgeEnd = iEdge; }
  virtual void SetGuideFace(ZelFace* iFace) { _guideFace = iFace; }
  virtual void SetGuideEdgeStart(ZelEdge* iEdge) { _guideEdgeStart = iEdge; }
  virtual void SetGuideEdgeEnd(ZelEdge* iEdge) { _guideEdgeEnd = iEdge; }

  ZelFace* GetSupportFace() const { return _supportFace; }
  ZelFace* GetGuideFace() const { return _guideFace; }
  ZelEdge* GetSupportEdgeStart() const { return _supportEdgeStart; }
  ZelEdge* GetSupportEdgeEnd() const { return _supportEdgeEnd; }
  ZelEdge* GetGuideEdgeStart() const { return _guideEdgeStart; }
  ZelEdge* GetGuideEdgeEnd() const { return _guideEdgeEnd; }

 protected:
  std::string_view File() const override;
  const char* RequestTag() const override { return "GC"; }
  const char* CavityDumpLine() const override { return "256"; }
  ZelLatticeOperatorIds::Switch DumpSwitch() const override { return ZelLatticeOperatorIds::ConformalGCLatticeDumpPath; }
  int CheckInputs() override;
  double SupportExtent() const override;
  HRESULT MakeCylinder(int& ioSupportCount, lattice::qx::GCModel& oModel) override;
  bool TriesNURBSFirst() const override { return true; }

 private:
  ZelFace* _supportFace = nullptr;
  ZelFace* _guideFace = nullptr;
  ZelEdge* _supportEdgeStart = nullptr;
  ZelEdge* _supportEdgeEnd = nullptr;
  ZelEdge* _guideEdgeStart = nullptr;
  ZelEdge* _guideEdgeEnd = nullptr;
};

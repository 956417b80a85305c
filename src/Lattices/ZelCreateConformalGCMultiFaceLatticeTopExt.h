#pragma once
// Extension of the conformal GC multi-face lattice operator: its lists, dump, record and
// the list variant of the conformal GC run (see ZelConformalGCLatticeRun): one face on
// each side is refused (the two-face operator's case), the three lists of a side must
// have one size and hold a face, every face must be exact, the support count comes from
// the union box of each list, and the lattice is generated once, linearly.
#include <memory>
#include "ZelConformalGCLatticeRun.h"
#include "ZelCreateConformalGCMultiFaceLatticeTopOperImpl.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLists.h"
#include "ZelNoxMemoryPool.h"

class ZelCreateConformalGCMultiFaceLatticeTopExt : public ZelConformalGCLatticeRun {
  ZEL_DECLARE_POOLED_CLASS(ZelCreateConformalGCMultiFaceLatticeTopExt)
 public:
  ZelCreateConformalGCMultiFaceLatticeTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelCreateConformalGCMultiFaceLatticeTopExt() override;

  const ZelString* GetOperatorId() override;
  void Dump(ZelNoxOutput& ioOut) override;
  // The base record, then under a stream header (version 1, name ""): "BarLength",
  // "BarRadius", the six list sizes (16 bits each, in the order support faces, guide
  // faces, support starts, support ends, guide starts, guide ends), for each list that
  // holds null entries "NoxNulls<List>" and their 1-based positions "NoxNull<List><k>",
  // then the pattern as a bar-graph record. A list longer than 65535 entries is refused
  // with a line and the stream marked failed.
  void WriteInputExt(ZelNoxStream& ioStream) override;
  // The body, the volume (also when null), then the non-null entries of the lists in
  // the record's order.
  void RequireDefinitionOfInputAndOutputObjects() override;
  ZEL_EXTENSION_RESULT_ACCESS

  virtual void SetListOfSupportFace(ZelListPtrZelFace& iFaces) { _supportFaces = iFaces; }
  virtual void SetListOfSupportEdgeStart(ZelListPtrZelEdge& iEdges) { _supportEdgeStarts = iEdges; }
  virtual void SetListOfSupportEdgeEnd(ZelListPtrZelEdge& iEdges) { _supportEdgeEnds = iEdges; }
  virtual void SetListOfGuideFace(ZelListPtrZelFace& iFaces) { _guideFaces = iFaces; }
  virtual void SetListOfGuideEdgeStart(ZelListPtrZelEdge& iEdges) { _guideEdgeStarts = iEdges; }
  virtual void SetListOfGuideEdgeEnd(ZelListPtrZelEdge& iEdges) { _guideEdgeEnds = iEdges; }

  const ZelListPtrZelFace& GetSupportFaces() const { return _supportFaces; }
  const ZelListPtrZelFace& GetGuideFaces() const { return _guideFaces; }
  const ZelListPtrZelEdge& GetSupportEdgeStarts() const { return _supportEdgeStarts; }
  const ZelListPtrZelEdge& GetSupportEdgeEnds() const { return _supportEdgeEnds; }
  const ZelListPtrZelEdge& GetGuideEdgeStarts() const { return _guideEdgeStarts; }
  const ZelListPtrZelEdge& GetGuideEdgeEnds() const { return _guideEdgeEnds; }

 protected:
  std::string_view File() const override;
  const char* RequestTag() const override { return "GCMultiFace"; }
  const char* CavityDumpLine() const override { return "239"; }
  ZelLatticeOperatorIds::Switch DumpSwitch() const override {
    return ZelLatticeOperatorIds::ConformalGCMultiFaceLatticeDumpPath;
  }
  int CheckInputs() override;
  double SupportExtent() const override;
  HRESULT MakeCylinder(int& ioSupportCount, lattice::qx::GCModel& oModel) override;
  bool TriesNURBSFirst() const override { return false; }

 private:
  ZelListPtrZelFace _supportFaces;
  ZelListPtrZelFace _guideFaces;
  ZelListPtrZelEdge _supportEdgeStarts;
  ZelListPtrZelEdge _supportEdgeEnds;
  ZelListPtrZelEdge _guideEdgeStarts;
  ZelListPtrZelEdge _guideEdgeEnds;
};

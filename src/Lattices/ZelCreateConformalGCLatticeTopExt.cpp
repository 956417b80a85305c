/*
 * Builds a conformal lattice between one support face and one guide face, as a variant of the
 * shared conformal GC run. For that run, CheckInputs vets the faces, SupportExtent measures them
 * and MakeCylinder creates the cylinder model between them. Saving splits the inputs in two:
 * WriteInputExt records which of the six are set, while RequireDefinitionOfInputAndOutputObjects
 * declares the objects themselves. The loader joins the two again, so these three must agree on
 * one input order.
 */
#include "ZelCreateConformalGCLatticeTopExt.h"
#include <algorithm>
#include <new>
#include "LatticeNBModel.h"
#include "ZelCells.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelLatticeRecordLoad.h"
#include "ZelQxBarGraph.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelObjectTypes.h"

ZEL_DEFINE_POOLED_CLASS(ZelCreateConformalGCLatticeTopExt)

ZelCreateConformalGCLatticeTopExt::ZelCreateConformalGCLatticeTopExt(ZelGeoFactory& iFactory,
                                                                     const ZelTopData& iTopData, ZelBody* iInputBody)
    : ZelConformalGCLatticeRun(iFactory, iTopData, iInputBody) {}

ZelCreateConformalGCLatticeTopExt::~ZelCreateConformalGCLatticeTopExt() = default;

const ZelString* ZelCreateConformalGCLatticeTopExt::GetOperatorId() {
  return ZelCreateConformalGCLatticeTopOperImpl::GetDefaultOperatorId();
}

std::string_view ZelCreateConformalGCLatticeTopExt::File() const { return ZEL_FILE_STEM; }

// ---- run variant

int ZelCreateConformalGCLatticeTopExt::CheckInputs() {
  // Nonzero means refusal. The guide face is looked at only once the support face has passed, and
  // the four edges are not examined here.
  if (CheckExactFace(_supportFace, true)) return 1;
  return CheckExactFace(_guideFace, false);
}

// Takes the larger of the two faces' longest sides, for instance 40 for sides of 25 and 40. Both
// faces are dereferenced without a test, so they must be set before this is called.
double ZelCreateConformalGCLatticeTopExt::SupportExtent() const {
  return std::max(LargestSide(*_supportFace), LargestSide(*_guideFace));
}

HRESULT ZelCreateConformalGCLatticeTopExt::MakeCylinder(int& ioSupportCount, lattice::qx::GCModel& oModel) {
  ZelTopData topData(GetTopData());
  return lattice::qx::CreateGeneralyzedCylinderBetweenSurfaces(_factory, &topData, _supportFace, _supportEdgeStart,
                                                               _supportEdgeEnd, _guideFace, _guideEdgeStart,
                                                               _guideEdgeEnd, ioSupportCount, oModel);
}

// ---- inputs, record, dump

void ZelCreateConformalGCLatticeTopExt::RequireDefinitionOfInputAndOutputObjects() {
  RequireGCInputs({_supportFace, _guideFace, _supportEdgeStart, _supportEdgeEnd, _guideEdgeStart, _guideEdgeEnd},
                  NullInputs::Skip);
}

void ZelCreateConformalGCLatticeTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  size_t position = 0;
  short header = 0;
  OpenGCRecord(ioStream, position, header);
  unsigned short mask = 0;
  // The index is the bit number, so this order must match the declaration order above and the
  // indices used by the loader. With the two faces and the support end edge set, bits 0, 1 and 3
  // give the mask 1 + 2 + 8 = 11.
  const void* inputs[6] = {_supportFace, _guideFace, _supportEdgeStart, _supportEdgeEnd, _guideEdgeStart, _guideEdgeEnd};
  for (int bit = 0; bit < 6; ++bit)
    if (inputs[bit]) mask = static_cast<unsigned short>(mask | (1u << bit));
  ioStream.WriteUShort("NoxInputs", mask);
  // Without a pattern the bar graph writes an empty record, which the loader refuses.
  CloseGCRecord(ioStream, position, header);
}

void ZelCreateConformalGCLatticeTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpGCHead(ioOut, "ZelCreateConformalGCLattice", "ZelCreateConformalGCLatticeTopExt::Dump", "  PatternBarGraph   = ");
  // A null input prints as tag 0.
  auto tag = [](const ZelINoxObject* iObject) { return iObject ? iObject->GetPersistentTag() : 0u; };
  ioOut << "  SupportFace = " << noxsetw(6) << tag(_supportFace) << "\n";
  ioOut << "  SupportEdgeStart = " << noxsetw(6) << tag(_supportEdgeStart) << "\n";
  ioOut << "  SupportEdgeEnd = " << noxsetw(6) << tag(_supportEdgeEnd) << "\n";
  ioOut << "  GuideFace = " << noxsetw(6) << tag(_guideFace) << "\n";
  ioOut << "  GuideEdgeStart = " << noxsetw(6) << tag(_guideEdgeStart) << "\n";
  ioOut << "  GuideEdgeEnd = " << noxsetw(6) << tag(_guideEdgeEnd) << "\n";
}

// ---- loader

ZelCreateConformalGCLatticeTopOper* ZelLoadZelCreateConformalGCLattice(ZelNoxStream& ioStream, void*, short iVersion) {
  ZelLatticeRecordLoad record(ioStream, "ZelLoadZelCreateConformalGCLattice", ZEL_FILE_STEM);
  ZelConformalGCRecordCommon common;
  unsigned short mask = 0;
  if (!common.ReadHead(record, iVersion) || !record.ReadUShort("NoxInputs", mask) || !common.ReadTail(record))
    return nullptr;

  // The set bits take the objects after the volume in order; a missing object or one of
  // another kind leaves its input null.
  ZelINoxObject* inputs[6] = {};
  // Counting starts at 2, behind the body and the volume. For mask 11 the objects at 2, 3 and 4
  // become inputs 0, 1 and 3; an unset bit uses up no position.
  int position = 2;
  for (int bit = 0; bit < 6; ++bit) {
    if (!(mask & (1u << bit))) continue;
    inputs[bit] = record.ObjectAt(position++, bit < 2 ? ZelFaceType : ZelEdgeType);
  }
  ZelCreateConformalGCLatticeTopOper* op =
      ZelCreateCreateConformalGCLatticeTopOper(record.Load().factory, &record.Load().topData, common.inputBody);
  if (!op) return nullptr;
  common.Apply(*op);
  // The casts rely on ObjectAt having been asked for faces at indices 0 and 1 and for edges at 2
  // to 5. The guide face is index 1, ahead of the support edges, although it is set after them
  // here.
  op->SetSupportFace(static_cast<ZelFace*>(inputs[0]));
  op->SetSupportEdgeStart(static_cast<ZelEdge*>(inputs[2]));
  op->SetSupportEdgeEnd(static_cast<ZelEdge*>(inputs[3]));
  op->SetGuideFace(static_cast<ZelFace*>(inputs[1]));
  op->SetGuideEdgeStart(static_cast<ZelEdge*>(inputs[4]));
  op->SetGuideEdgeEnd(static_cast<ZelEdge*>(inputs[5]));
  record.Load().Keep();
  return op;
}

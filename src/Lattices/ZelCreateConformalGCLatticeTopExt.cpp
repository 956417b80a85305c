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

ZelCreateConformalGCLatticeTopExt::~ZelCreateConformalGCLatticeTopExt() {
  _volume = nullptr;
  _latticePatternNBModel.reset();
  _supportFace = _guideFace = nullptr;
  _supportEdgeStart = _supportEdgeEnd = _guideEdgeStart = _guideEdgeEnd = nullptr;
  ZelImplicitOperTopExt::Clear();
}

const ZelString* ZelCreateConformalGCLatticeTopExt::GetOperatorId() {
  return ZelCreateConformalGCLatticeTopOperImpl::GetDefaultOperatorId();
}

std::string_view ZelCreateConformalGCLatticeTopExt::File() const { return ZEL_FILE_STEM; }

// ---- run variant

int ZelCreateConformalGCLatticeTopExt::CheckInputs() {
  if (CheckExactFace(_supportFace, true)) return 1;
  return CheckExactFace(_guideFace, false);
}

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
  AddInputBody(_inputBody, 33);
  AddInputObject(_volume, 32);
  for (ZelINoxObject* object : std::initializer_list<ZelINoxObject*>{_supportFace, _guideFace, _supportEdgeStart,
                                                                     _supportEdgeEnd, _guideEdgeStart, _guideEdgeEnd})
    if (object) AddInputObject(object, 32);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

void ZelCreateConformalGCLatticeTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  size_t position = 0;
  short header = 0;
  OpenGCRecord(ioStream, position, header);
  ioStream.WriteDouble("BarLength", _barLength);
  ioStream.WriteDouble("BarRadius", _barRadius);
  unsigned short mask = 0;
  const void* inputs[6] = {_supportFace, _guideFace, _supportEdgeStart, _supportEdgeEnd, _guideEdgeStart, _guideEdgeEnd};
  for (int bit = 0; bit < 6; ++bit)
    if (inputs[bit]) mask = static_cast<unsigned short>(mask | (1u << bit));
  ioStream.WriteUShort("NoxInputs", mask);
  // Without a pattern the bar graph writes an empty record, which the loader refuses.
  CloseGCRecord(ioStream, position, header);
}

void ZelCreateConformalGCLatticeTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelCreateConformalGCLattice", "ZelCreateConformalGCLatticeTopExt::Dump");
  auto tag = [](const ZelINoxObject* iObject) { return iObject ? iObject->GetPersistentTag() : 0u; };
  ioOut << "  * Body to lattice  = " << BodyLabel(_inputBody) << "\n";
  ioOut << "  Volume = " << noxsetw(6) << tag(_volume) << "\n";
  ioOut << "  Bar Length            = " << noxsetw(6) << _barLength << "\n";
  ioOut << "  Bar Radius            = " << noxsetw(6) << _barRadius << "\n";
  ioOut << "  PatternBarGraph   = " << noxsetw(6) << "E_NOTIMPL" << "\n";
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
  double barLength = 0.0, barRadius = 0.0;
  unsigned short mask = 0;
  std::shared_ptr<LatticeNBModel> pattern;
  if (!record.Open(iVersion) || !record.ReadDouble("BarLength", barLength) || !record.ReadDouble("BarRadius", barRadius) ||
      !record.ReadUShort("NoxInputs", mask) || !record.ReadLattice("latticePatternNBModel", pattern) || !record.Close())
    return nullptr;
  ZelBody* inputBody = record.InputBody();
  if (!inputBody) return nullptr;
  auto* volume = static_cast<ZelVolume*>(record.ObjectAt(1, ZelVolumeType));
  if (!volume) {
    record.Null("volume");
    return nullptr;
  }

  // The set bits take the objects after the volume in order; a missing object or one of
  // another kind leaves its input null.
  ZelINoxObject* inputs[6] = {};
  int position = 2;
  for (int bit = 0; bit < 6; ++bit) {
    if (!(mask & (1u << bit))) continue;
    inputs[bit] = record.ObjectAt(position++, bit < 2 ? ZelFaceType : ZelEdgeType);
  }
  ZelCreateConformalGCLatticeTopOper* op =
      ZelCreateCreateConformalGCLatticeTopOper(record.Load().factory, &record.Load().topData, inputBody);
  if (!op) return nullptr;
  op->SetVolume(volume);
  op->SetBarLength(barLength);
  op->SetBarRadius(barRadius);
  op->SetLatticePatternNBModel(pattern);
  op->SetSupportFace(static_cast<ZelFace*>(inputs[0]));
  op->SetSupportEdgeStart(static_cast<ZelEdge*>(inputs[2]));
  op->SetSupportEdgeEnd(static_cast<ZelEdge*>(inputs[3]));
  op->SetGuideFace(static_cast<ZelFace*>(inputs[1]));
  op->SetGuideEdgeStart(static_cast<ZelEdge*>(inputs[4]));
  op->SetGuideEdgeEnd(static_cast<ZelEdge*>(inputs[5]));
  record.Load().Keep();
  return op;
}

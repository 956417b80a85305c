/*
 * Feeds the conformal GC run with cross-sections given as lists of wires, and writes, reloads and
 * prints those lists. The sections are held as a collection of untyped pointers, read through one
 * 1-based accessor. CheckInputs asks for two of them, then BuildCylinder copies their wires into
 * the model, one entry per section. In a record the wires stand in one flat sequence, which the
 * loader cuts up again by the count written for each section, so writer, input declaration and
 * loader must agree on the order.
 */
#include "ZelCreateConformalGCWiresLatticeTopExt.h"
#include <new>
#include <string>
#include "LatticeNBModel.h"
#include "ZelCells.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelLatticeRecordLoad.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelObjectTypes.h"
#include "ZelQxBarGraph.h"

ZEL_DEFINE_POOLED_CLASS(ZelCreateConformalGCWiresLatticeTopExt)

namespace {

// RunOptions returns a reference to this object, hence its static lifetime.
constexpr ZelConformalGCRunOptions kOptions =
    ZelConformalGCRunOptions::AlongWires("Clean-generated GCConformalNBLattice is empty.", true);

// Used by both the writer and the loader, which keeps their labels equal: section 3 gives
// "NbWiresInCS3".
std::string CountLabel(int i) { return "NbWiresInCS" + std::to_string(i); }

}  // namespace

using Ext = ZelCreateConformalGCWiresLatticeTopExt;

Ext::ZelCreateConformalGCWiresLatticeTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody)
    : ZelConformalGCLatticeRun(iFactory, iTopData, iInputBody) {}

Ext::~ZelCreateConformalGCWiresLatticeTopExt() = default;

const ZelString* Ext::GetOperatorId() { return ZelCreateConformalGCWiresLatticeTopOperImpl::GetDefaultOperatorId(); }

std::string_view Ext::File() const { return ZEL_FILE_STEM; }

const ZelConformalGCRunOptions& Ext::RunOptions() const { return kOptions; }

// The collection points to the lists without owning them. Moving the vector leaves the lists where
// they are on the heap, so those pointers stay valid.
void Ext::AdoptCrossSections(std::unique_ptr<ZelRawCollPV> iCollection,
                             std::vector<std::unique_ptr<ZelListPtrZelWire>> iLists) {
  _ownedLists = std::move(iLists);
  _ownedCrossSections = std::move(iCollection);
  _crossSections = _ownedCrossSections.get();
}

// The collection stores untyped pointers, so the cast is right only if each element really is a
// wire list. Callers test _crossSections first and keep i within 1 to Size().
const ZelListPtrZelWire* Ext::Section(int i) const {
  return static_cast<const ZelListPtrZelWire*>((*_crossSections)[i]);
}

// ---- run variant

int Ext::CheckInputs() {
  if (!_crossSections || _crossSections->Size() < 2) {
    RaiseError("QxSFInDegeneratedGCModel_ERR_9358", true);
    ZelDiag::Error("RunOperator", File(), __LINE__, "List of ZelWires representing the Generalized Cylinder is empty.");
    return 1;
  }
  return 0;
}

// Starts from the status of the scale step, so an earlier failure is reported here too, after the
// sections have been gone through.
int Ext::BuildCylinder(HRESULT iScaleStatus, lattice::qx::GCModel& oModel) {
  HRESULT status = iScaleStatus;
  for (int i = 1; i <= _crossSections->Size(); ++i) {
    const ZelListPtrZelWire* wires = Section(i);
    if (!wires || wires->Size() == 0) {
      // The OR sets the failure bit and keeps the bits already there: 0 becomes 0x80004005, which
      // is negative as an HRESULT. The loop still goes on to the last section.
      status = static_cast<HRESULT>(static_cast<uint32_t>(status) | static_cast<uint32_t>(E_FAIL));
      // An empty entry keeps section i at index i - 1 of the model.
      oModel.emplace_back();
    } else {
      oModel.emplace_back(wires->begin(), wires->end());
    }
  }
  if (status < 0) {
    RaiseError("QxSFIntUnableToRecoverGCModel_ERR_9359", false);
    ZelDiag::Error("RunOperator", File(), __LINE__, "Failed to recover GeneralizedCylinder model from ZelWires");
    ZelDiag::Failed("RunOperator", File(), __LINE__, status);
    return 1;
  }
  return 0;
}

// ---- inputs, record, dump

void Ext::RequireDefinitionOfInputAndOutputObjects() {
  std::vector<ZelINoxObject*> objects;
  if (_crossSections)
    for (int i = 1; i <= _crossSections->Size(); ++i)
      if (const ZelListPtrZelWire* wires = Section(i)) objects.insert(objects.end(), wires->begin(), wires->end());
  // Null wires must be declared as well: the recorded counts include them, and the loader finds
  // each wire by its position.
  RequireGCInputs(objects, NullInputs::Declare);
}

void Ext::WriteInputExt(ZelNoxStream& ioStream) {
  const int n = _crossSections ? _crossSections->Size() : 0;
  // 65535 is the largest 16-bit count; 65536 would be written as 0. The limits are tested before
  // the record is opened, so a refused input leaves no half-written one.
  bool fits = n <= 65535;
  for (int i = 1; fits && i <= n; ++i)
    if (const ZelListPtrZelWire* wires = Section(i)) fits = wires->Size() <= 65535;
  if (!fits) {
    ZelDiag::Error("WriteInputExt", File(), __LINE__,
                   "more than 65535 cross-sections, or wires in a cross-section, cannot be recorded");
    ioStream.MarkWriteFailed();
    return;
  }
  size_t position = 0;
  short header = 0;
  OpenGCRecord(ioStream, position, header);
  ioStream.WriteUShort("NbNoxCSInputs", static_cast<unsigned short>(n));
  for (int i = 1; i <= n; ++i) {
    const ZelListPtrZelWire* wires = Section(i);
    // A null list is written as 0 and comes back as an empty list, which BuildCylinder and Dump
    // treat in the same way.
    ioStream.WriteUShort(CountLabel(i).c_str(), static_cast<unsigned short>(wires ? wires->Size() : 0));
  }
  CloseGCRecord(ioStream, position, header);
}

void Ext::Dump(ZelNoxOutput& ioOut) {
  DumpGCHead(ioOut, "ZelCreateConformalGCWiresLattice", "ZelCreateConformalGCWiresLatticeTopExt::Dump",
             "  PatternBarGraph   = ");
  if (!_crossSections) return;
  for (int i = 1; i <= _crossSections->Size(); ++i) {
    const ZelListPtrZelWire* wires = Section(i);
    if (!wires || wires->Size() == 0) continue;
    ioOut << "  Cross Section(" << i << ") Wires = ";
    DumpWireTags(ioOut, *wires);
    ioOut << "\n";
  }
}

// ---- loader

ZelCreateConformalGCWiresLatticeTopOper* ZelLoadZelCreateConformalGCWiresLattice(ZelNoxStream& ioStream, void*,
                                                                                short iVersion) {
  ZelLatticeRecordLoad record(ioStream, "ZelLoadZelCreateConformalGCWiresLattice", ZEL_FILE_STEM);
  ZelConformalGCRecordCommon common;
  unsigned short n = 0;
  // The reads follow the order of writing: head, number of sections, the count of each section,
  // then the tail.
  if (!common.ReadHead(record, iVersion) || !record.ReadUShort("NbNoxCSInputs", n)) return nullptr;
  std::vector<unsigned short> counts(n, 0);
  for (int i = 1; i <= n; ++i)
    if (!record.ReadUShort(CountLabel(i).c_str(), counts[static_cast<size_t>(i - 1)])) return nullptr;
  if (!common.ReadTail(record)) return nullptr;
  // Each section takes as many objects as its count, in turn; a missing object or one
  // that is not a wire is dropped.
  auto collection = std::make_unique<ZelRawCollPV>();
  std::vector<std::unique_ptr<ZelListPtrZelWire>> lists;
  // The first wire comes right after the volume. With counts 2, 0 and 3 the sections take
  // positions 2 to 3, none, and 4 to 6.
  int position = 2;
  for (unsigned short count : counts) {
    auto list = std::make_unique<ZelListPtrZelWire>();
    // The position advances even when an object is dropped, so the wires of later sections do not
    // shift.
    for (unsigned k = 0; k < count; ++k, ++position)
      if (auto* wire = static_cast<ZelWire*>(record.ObjectAt(position, ZelWireType))) list->Append(wire);
    collection->Append(list.get());
    lists.push_back(std::move(list));
  }
  ZelCreateConformalGCWiresLatticeTopOper* op =
      ZelCreateCreateConformalGCWiresLatticeTopOper(record.Load().factory, &record.Load().topData, common.inputBody);
  if (!op) return nullptr;
  common.Apply(*op);
  // Must come before the move below, which leaves the local collection pointer null.
  op->SetCrossSections(*collection);
  static_cast<Ext*>(op->GetImplicitExtension())->AdoptCrossSections(std::move(collection), std::move(lists));
  record.Load().Keep();
  return op;
}

/*
 * Puts an existing lattice model on one volume of a body and saves or reloads that operation as a
 * record. The setters just store their values, so the checks wait until RunOperator, which has the
 * base class prepare an assembly around a duplicate of the input body, attaches the lattice to it
 * and publishes the finished body. WriteInputExt and the loader at the end must handle the same
 * items in the same order: base record, header, bar graph. The loader returns an operator with its
 * inputs set but does not run it.
 */
#include "ZelCreateLatticeNBTopExt.h"
#include <memory>
#include <new>
#include "LatticeNBModel.h"
#include "NoxSharedPtr.h"
#include "ZelCells.h"
#include "ZelCreateLatticeNBTopOperImpl.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitRunTopExt.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelLatticeResultAssembly.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelObjectTypes.h"
#include "ZelQxBarGraph.h"

ZEL_DEFINE_POOLED_CLASS(ZelCreateLatticeNBTopExt)

ZelCreateLatticeNBTopExt::ZelCreateLatticeNBTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                                   ZelBody* iInputBody)
    : ZelLatticeAttachmentExt(iFactory, iTopData), _inputBody(iInputBody), _volume(nullptr) {}

ZelCreateLatticeNBTopExt::~ZelCreateLatticeNBTopExt() {
  // The volume is merely forgotten, not deleted, while the lattice loses one shared reference and
  // lives on if others still hold it.
  _volume = nullptr;
  _latticeNBModel.reset();
  Clear();
}

const ZelString* ZelCreateLatticeNBTopExt::GetOperatorId() {
  return ZelCreateLatticeNBTopOperImpl::GetDefaultOperatorId();
}

void ZelCreateLatticeNBTopExt::SetVolume(ZelVolume* iVolume) { _volume = iVolume; }
void ZelCreateLatticeNBTopExt::SetLatticeNBModel(std::shared_ptr<LatticeNBModel> iLatticeNBModel) {
  // The model is shared, not copied, so a change made to it elsewhere before the run is seen by
  // the run.
  _latticeNBModel = std::move(iLatticeNBModel);
}

void ZelCreateLatticeNBTopExt::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(_inputBody, 33);
  // Body and volume are the two inputs declared here; the loader correspondingly demands a single
  // body and exactly one input object of volume type.
  AddInputObject(_volume, 32);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

ZelExtNoxReplay* ZelCreateLatticeNBTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  return ZelRecordableAtLevel1(oLevel, oVersion, kRecordVersion);
}

int ZelCreateLatticeNBTopExt::RunOperator() {
  Clear();
  // The target must be a volume of the input body, and the lattice must hold nodes:
  // refused before anything is made.
  if (CheckVolume(_inputBody, _volume, ZEL_FILE_STEM)) return 1;
  ZEL_DIAG_RETURN_IF_NULL(_latticeNBModel, 1);
  ZEL_DIAG_RETURN_UNLESS(_latticeNBModel->NumNodes() > 0, 1);
  const ZelTopData topData(GetTopData());
  std::unique_ptr<ZelLatticeResultAssembly> assembly;
  // The code is passed on unchanged because a failed formula gives its own negative status,
  // whereas the other failed steps give 1.
  if (const int rc = StartAttachment(_inputBody, _volume, topData, ZEL_FILE_STEM, assembly); rc != 0) return rc;
  if (assembly->AttachBarGraph(_latticeNBModel, "_latticeNBModel == barGraph->GetLatticeNBModel()")) return 1;
  ZelBody* result = nullptr;
  // Until Finish succeeds the assembly still owns the duplicate, so an early return drops it and
  // no result is set.
  if (assembly->Finish(result)) return 1;
  SetResult(result);
  return 0;
}

void ZelCreateLatticeNBTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelCreateLatticeNB", "ZelCreateLatticeNBTopExt::Dump");
  ioOut << "  * Body to lattice  = " << BodyLabel(_inputBody) << "\n";
  ioOut << "  Volume = " << noxsetw(6) << (_volume ? _volume->GetPersistentTag() : 0u) << "\n";
  ioOut << "  BarGraph   = " << "E_NOTIMPL" << "\n";
}

void ZelCreateLatticeNBTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
  // The header object stays in scope to the end of the function, so the bar graph is streamed
  // while the header exists.
  const ZelImplicitRecordHeaderWriter header(ioStream, kRecordVersion);
  const auto barGraph = nox::SharedPtr<ZelQxBarGraph>::Adopt(new (std::nothrow) ZelQxBarGraph(_latticeNBModel));
  if (barGraph) barGraph->Stream(ioStream);
}

ZelCreateLatticeNBTopOper* ZelLoadZelCreateLatticeNB(ZelNoxStream& ioStream, void*, short iVersion) {
  ZelImplicitRecordLoad load(ioStream);
  if (load.Read(__func__) < 0) return nullptr;
  ZelImplicitRecordHeader header(ioStream);
  if (!header.Open(__func__)) return nullptr;
  ZEL_DIAG_RETURN_UNLESS(iVersion == ZelCreateLatticeNBTopExt::kRecordVersion, nullptr);
  const auto barGraph =
      nox::SharedPtr<ZelQxBarGraph>::Adopt(new (std::nothrow) ZelQxBarGraph(ImplicitResourceOwnershipResource));
  ZEL_DIAG_RETURN_IF_NULL(barGraph, nullptr);
  barGraph->UnStream(ioStream);
  const std::shared_ptr<LatticeNBModel> latticeNBModel = barGraph->GetLatticeNBModel();
  ZEL_DIAG_RETURN_UNLESS(latticeNBModel, nullptr);
  // The header is closed before the inputs are examined, so a record with a wrong body or volume
  // is refused with its header already read to the end.
  ZEL_DIAG_RETURN_UNLESS(header.Close(), nullptr);

  const ZelListPtrZelINoxObject& objects = load.inputObjects;
  // The list counts from 1, and the size is tested first so that objects[1] is read only when it
  // exists.
  ZelVolume* inputVolume = objects.Size() == 1 && objects[1] && objects[1]->IsATypeOf(ZelVolumeType)
                               ? static_cast<ZelVolume*>(objects[1])
                               : nullptr;
  ZelBody* inputBody = ZelImplicitRecordLoad::SingleBody(load.inputBodies);
  ZEL_DIAG_RETURN_IF_NULL(inputBody, nullptr);
  ZEL_DIAG_RETURN_IF_NULL(inputVolume, nullptr);
  ZelCreateLatticeNBTopOper* op = ZelCreateCreateLatticeNBTopOper(load.factory, &load.topData, inputBody);
  if (!op) return nullptr;
  op->SetLatticeNBModel(latticeNBModel);
  op->SetVolume(inputVolume);
  // Keep comes last: each refusal above returns without it, which leaves the load free to undo
  // what the record added.
  load.Keep();
  return op;
}

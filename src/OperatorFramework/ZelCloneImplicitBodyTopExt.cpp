#include "ZelCloneImplicitBodyTopExt.h"
#include <memory>
#include <new>
#include "ZelCloneImplicitBodyTopOperImpl.h"
#include "ZelCloneManager.h"
#include "ZelDiagnostics.h"
#include "ZelRunDiagnostics.h"
#include "ZelImplicitManager.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelResultBodyGuard.h"

ZEL_DEFINE_POOLED_CLASS(ZelCloneImplicitBodyTopExt)

ZelCloneImplicitBodyTopExt::ZelCloneImplicitBodyTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                                       ZelBody* iInputBody)
    : ZelImplicitRunTopExt(iFactory, iTopData, ZEL_FILE_STEM), _inputBody(iInputBody) {}

ZelCloneImplicitBodyTopExt::~ZelCloneImplicitBodyTopExt() { ZelImplicitOperTopExt::Clear(); }

const ZelString* ZelCloneImplicitBodyTopExt::GetOperatorId() {
  return ZelCloneImplicitBodyTopOperImpl::GetDefaultOperatorId();
}

void ZelCloneImplicitBodyTopExt::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(_inputBody, 32);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

ZelExtNoxReplay* ZelCloneImplicitBodyTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  return ZelRecordableAtLevel1(oLevel, oVersion, 1);
}

int ZelCloneImplicitBodyTopExt::RunOperator() {
  Clear();
  RunFrame frame;
  ZEL_RUN_STEP(BeginRun(frame));

  // A failed copy leaves no image, which the check below reports.
  ZelCloneManager cloneManager(frame.factory, ZelCloneManager::kDeepCopy, nullptr);
  cloneManager.Add(_inputBody, nullptr);
  const HRESULT cloned = cloneManager.Run();
  if (cloned < 0) ZEL_DIAG_FAILED(cloned);

  ZelBody* image = cloneManager.ReadImage(_inputBody);
  ZEL_DIAG_RETURN_IF_NULL(image, 1);
  ZelResultBodyGuard guard(*frame.factory, image);
  ZEL_DIAG_RETURN_UNLESS(cloneManager.IsImageOf(image, _inputBody), E_FAIL);

  // The copy holds new volumes: the groups go onto the images of the input's volumes.
  ZelImplicitManager implicitManager(frame.factory, frame.config, *_inputBody, *image, frame.journal);
  implicitManager.SetImageQuery([&cloneManager](const ZelINoxObject* iSource) { return cloneManager.ReadImage(iSource); });
  ZEL_DIAG_RETURN_IF_FAILED(implicitManager.TransferImplicits(), 1);

  // Reported once the copy stands, so that a failed run leaves no creation of cells
  // that are gone in the journal.
  cloneManager.WriteReport(frame.journal, ZelCloneManager::kCreationReport, true);
  SetResult(guard.Keep());
  return 0;
}

void ZelCloneImplicitBodyTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelCloneImplicitBody", "ZelCloneImplicitBodyTopExt::Dump");
  ioOut << "  * Body to lattice  = " << BodyLabel(_inputBody) << "\n";
}

void ZelCloneImplicitBodyTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
  const ZelImplicitRecordHeaderWriter header(ioStream);
}

ZelCloneImplicitBodyTopOper* ZelLoadCloneImplicitBody(ZelNoxStream& ioStream, void*, short iVersion) {
  // A record version this loader does not know is refused before anything is read.
  ZEL_DIAG_RETURN_UNLESS(iVersion == 1, nullptr);
  ZelImplicitRecordLoad load(ioStream);
  if (load.Read(__func__) < 0) return nullptr;
  size_t position = 0;
  short header = 0;
  if (ioStream.OpenReadStreamHeader(position, header, 1, "") < 0 || ioStream.CloseReadStreamHeader(position, header) < 0) {
    ZEL_DIAG_ERROR("malformed record: no empty operator header");
    return nullptr;
  }
  ZelBody* inputBody = ZelImplicitRecordLoad::SingleBody(load.inputObjects);
  if (!inputBody) inputBody = ZelImplicitRecordLoad::SingleBody(load.inputBodies);
  ZEL_DIAG_RETURN_IF_NULL(inputBody, nullptr);
  ZelCloneImplicitBodyTopOper* op = ZelCreateCloneImplicitBodyTopOper(load.factory, &load.topData, inputBody);
  if (op) load.Keep();
  return op;
}

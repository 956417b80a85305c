#include "ZelSmartDuplicateImplicitBodyTopExt.h"
#include <memory>
#include <new>
#include "ZelBodyDuplicator.h"
#include "ZelDiagnostics.h"
#include "ZelRunDiagnostics.h"
#include "ZelImplicitManager.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelResultBodyGuard.h"
#include "ZelSmartDuplicateImplicitBodyTopOperImpl.h"
#include "ZelTopTools.h"

ZEL_DEFINE_POOLED_CLASS(ZelSmartDuplicateImplicitBodyTopExt)

ZelSmartDuplicateImplicitBodyTopExt::ZelSmartDuplicateImplicitBodyTopExt(ZelGeoFactory& iFactory,
                                                                         const ZelTopData& iTopData, ZelBody* iInputBody)
    : ZelImplicitRunTopExt(iFactory, iTopData, ZEL_FILE_STEM), _inputBody(iInputBody) {}

ZelSmartDuplicateImplicitBodyTopExt::~ZelSmartDuplicateImplicitBodyTopExt() { ZelImplicitOperTopExt::Clear(); }

const ZelString* ZelSmartDuplicateImplicitBodyTopExt::GetOperatorId() {
  return ZelSmartDuplicateImplicitBodyTopOperImpl::GetDefaultOperatorId();
}

void ZelSmartDuplicateImplicitBodyTopExt::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(_inputBody, 33);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

ZelExtNoxReplay* ZelSmartDuplicateImplicitBodyTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  return ZelRecordableAtLevel1(oLevel, oVersion, 1);
}

int ZelSmartDuplicateImplicitBodyTopExt::RunOperator() {
  Clear();
  RunFrame frame;
  ZEL_RUN_STEP(BeginRun(frame));

  ZelTopData topData(GetTopData());
  ZelBody* resultBody = DuplicateBody(_inputBody, topData, ZEL_FILE_STEM);
  if (!resultBody) return 1;
  ZelResultBodyGuard guard(*frame.factory, resultBody);
  if (TransferImplicits(frame, *_inputBody, *resultBody) < 0) return 1;

  SetResult(guard.Keep());
  return 0;
}

void ZelSmartDuplicateImplicitBodyTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelSmartDuplicateImplicitBody", "ZelSmartDuplicateImplicitBodyTopExt::Dump");
  ioOut << "  * Body to lattice  = " << BodyLabel(_inputBody) << "\n";
}

void ZelSmartDuplicateImplicitBodyTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
}

ZelSmartDuplicateImplicitBodyTopOper* ZelLoadZelSmartDuplicateImplicitBody(ZelNoxStream& ioStream, void*,
                                                                           short iVersion) {
  // A record version this loader does not know is refused before anything is read.
  ZEL_DIAG_RETURN_UNLESS(iVersion == 1, nullptr);
  ZelImplicitRecordLoad load(ioStream);
  if (load.Read(__func__) < 0) return nullptr;
  ZelBody* inputBody = ZelImplicitRecordLoad::SingleBody(load.inputBodies);
  ZEL_DIAG_RETURN_IF_NULL(inputBody, nullptr);
  ZelSmartDuplicateImplicitBodyTopOper* op =
      ZelCreateSmartDuplicateImplicitBodyTopOper(load.factory, &load.topData, inputBody);
  if (op) load.Keep();
  return op;
}

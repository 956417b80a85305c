#include "ZelSmartImplicitBodyFusionTopExt.h"
#include <memory>
#include <new>
#include <utility>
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
#include "ZelSmartImplicitBodyFusionTopOperImpl.h"
#include "ZelTopTools.h"

ZEL_DEFINE_POOLED_CLASS(ZelSmartImplicitBodyFusionTopExt)

ZelSmartImplicitBodyFusionTopExt::ZelSmartImplicitBodyFusionTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                                                   const ZelListPtrZelBody& iInputBodies)
    : ZelImplicitRunTopExt(iFactory, iTopData, ZEL_FILE_STEM), _inputBodies(&iInputBodies) {}

ZelSmartImplicitBodyFusionTopExt::~ZelSmartImplicitBodyFusionTopExt() { ZelImplicitOperTopExt::Clear(); }

const ZelString* ZelSmartImplicitBodyFusionTopExt::GetOperatorId() {
  return ZelSmartImplicitBodyFusionTopOperImpl::GetDefaultOperatorId();
}

void ZelSmartImplicitBodyFusionTopExt::OwnInputBodies(std::unique_ptr<ZelListPtrZelBody> iInputBodies) {
  if (!iInputBodies) return;
  _ownedInputBodies = std::move(iInputBodies);
  _inputBodies = _ownedInputBodies.get();
}

void ZelSmartImplicitBodyFusionTopExt::RequireDefinitionOfInputAndOutputObjects() {
  // The run skips null entries; a declaration of one would be recorded as a missing body.
  for (int i = 1; i <= _inputBodies->Size(); ++i)
    if (ZelBody* body = (*_inputBodies)[i]) AddInputBody(body, 33);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

ZelExtNoxReplay* ZelSmartImplicitBodyFusionTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  return ZelRecordableAtLevel1(oLevel, oVersion, 1);
}

int ZelSmartImplicitBodyFusionTopExt::RunOperator() {
  Clear();
  RunFrame frame;
  ZEL_RUN_STEP(BeginRun(frame));

  const ZelListPtrZelBody& inputBodies = *_inputBodies;
  if (!(inputBodies.Size() > 0)) {
    ZelDiag::NotSatisfied(__func__, ZEL_FILE_STEM, __LINE__, "_inputBodies.Size() > 0");
    return 1;
  }
  ZelBody* firstBody = inputBodies[1];
  ZEL_DIAG_RETURN_IF_NULL(firstBody, 1);

  ZelTopData topData(GetTopData());
  ZelBody* resultBody = DuplicateBody(firstBody, topData, ZEL_FILE_STEM);
  if (!resultBody) return 1;
  ZelResultBodyGuard guard(*frame.factory, resultBody);
  for (int i = 1; i <= inputBodies.Size(); ++i) {
    ZelBody* body = inputBodies[i];
    if (!body) continue;
    if (const HRESULT hr = TransferImplicits(frame, *body, *resultBody); hr < 0) return hr;
  }

  SetResult(guard.Keep());
  return 0;
}

void ZelSmartImplicitBodyFusionTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelSmartImplicitBodyFusion", "ZelSmartImplicitBodyFusionTopExt::Dump");
  for (int i = 1; i <= _inputBodies->Size(); ++i) ioOut << "  * Input Body  = " << BodyLabel((*_inputBodies)[i]) << "\n";
}

void ZelSmartImplicitBodyFusionTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
}

ZelSmartImplicitBodyFusionTopOper* ZelLoadZelSmartImplicitBodyFusion(ZelNoxStream& ioStream, void*, short iVersion) {
  // A record version this loader does not know is refused before anything is read.
  ZEL_DIAG_RETURN_UNLESS(iVersion == 1, nullptr);
  ZelImplicitRecordLoad load(ioStream);
  if (load.Read(__func__) < 0) return nullptr;
  auto inputBodies = std::make_unique<ZelListPtrZelBody>();
  for (ZelINoxObject* object : load.inputBodies)
    if (object && object->IsATypeOf(ZelBodyType)) inputBodies->Append(static_cast<ZelBody*>(object));
  ZelSmartImplicitBodyFusionTopOper* op =
      ZelCreateSmartImplicitBodyFusionTopOper(load.factory, &load.topData, *inputBodies);
  if (!op) return nullptr;
  static_cast<ZelSmartImplicitBodyFusionTopExt*>(op->GetImplicitExtension())->OwnInputBodies(std::move(inputBodies));
  load.Keep();
  return op;
}

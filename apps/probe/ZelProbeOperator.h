#pragma once
// An operator made for tests and the host's demo: it runs the framework's protocol with
// a behaviour chosen by its caller (return code, result body, pending error).
#include "ZelImplicitOperatorDeclarations.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelNoxMemoryPool.h"

class ZelProbeTopExt;

struct ZelProbeBehaviour {
  int code = 0;              // what RunOperator returns
  bool makeResult = true;    // duplicate the input into a result body first
  bool storeError = false;   // leave a pending input error
};

class ZelProbeTopOper : public ZelImplicitTopOperator {
  ZEL_DECLARE_OPERATOR(Probe)
  virtual void SetBehaviour(const ZelProbeBehaviour& iBehaviour) = 0;
  // The protected run helper, opened for the tests.
  int RunAndGet(ZelBody*& oBody, ZelError*& oError) { return RunAndGetResult(oBody, oError, ZelBodyFreezeOff, 0); }
};

class ZelProbeTopOperImpl : public ZelProbeTopOper {
  ZEL_DECLARE_OPERATOR_IMPL(Probe)
  void SetBehaviour(const ZelProbeBehaviour& iBehaviour) override;
};

class ZelProbeTopExt : public ZelImplicitOperTopExt {
  ZEL_DECLARE_POOLED_CLASS(ZelProbeTopExt)
 public:
  ZelProbeTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iBody);
  ~ZelProbeTopExt() override;
  const ZelString* GetOperatorId() override;
  int RunOperator() override;
  ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) override;
  void Dump(ZelNoxOutput& ioOut) override;
  void WriteInputExt(ZelNoxStream& ioStream) override;
  void RequireDefinitionOfInputAndOutputObjects() override;
  ZelBody* GetResult() override { return ZelExtTopOperator::GetResult(); }
  ZelBody* GetResult(ZelNoxJournalList* ioJournal) override { return ZelExtTopOperator::GetResult(ioJournal); }
  virtual void SetBehaviour(const ZelProbeBehaviour& iBehaviour) { _behaviour = iBehaviour; }
  int GetRunCount() const { return _runs; }

 protected:
  void Clear() override { ZelImplicitOperTopExt::Clear(); }

 private:
  ZelBody* _inputBody;
  ZelProbeBehaviour _behaviour;
  int _runs = 0;
};

ZelProbeTopOperImpl* ZelCreateProbeTopOperImpl(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);
ZelProbeTopOper* ZelCreateProbeTopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody);

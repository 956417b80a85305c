#include "ZelImplicitRunTopExt.h"
#include <new>
#include "ZelImplicitManager.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelNoxJournalList.h"

// The lines name the derived extension's file.
#define ZEL_RUN_STEM _stem
#include "ZelRunDiagnostics.h"

ZelImplicitRunTopExt::~ZelImplicitRunTopExt() = default;
ZelImplicitRunTopExt::RunFrame::RunFrame() = default;
ZelImplicitRunTopExt::RunFrame::~RunFrame() = default;

int ZelImplicitRunTopExt::BeginRun(RunFrame& oFrame, bool iWithTopDataWithoutJournal) {
  // The lines name the run's own variables.
  ZelGeoFactory* factory = _factory;
  ZEL_RUN_RETURN_IF_NULL(factory, 1);
  oFrame.factory = factory;
  ZelSoftwareConfiguration* config = GetSoftwareConfiguration();
  ZEL_RUN_RETURN_IF_NULL(config, 1);
  oFrame.config = config;
  ZelNoxJournalList* journal = GetRunJournal(oFrame.ownJournal);
  ZEL_RUN_RETURN_IF_NULL(journal, 1);
  oFrame.journal = journal;
  if (!iWithTopDataWithoutJournal) return 0;
  std::unique_ptr<ZelTopData> pLocalTopDataWithoutJournal(new (std::nothrow) ZelTopData(config, nullptr));
  ZEL_RUN_RETURN_IF_NULL(pLocalTopDataWithoutJournal, 1);
  oFrame.topDataWithoutJournal = std::move(pLocalTopDataWithoutJournal);
  return 0;
}

HRESULT ZelImplicitRunTopExt::TransferImplicits(const RunFrame& iFrame, ZelBody& iSource, ZelBody& ioResult) {
  ZelImplicitManager manager(iFrame.factory, iFrame.config, iSource, ioResult, iFrame.journal);
  ZEL_RUN_RETURN_IF_FAILED(manager.TransferImplicits(), zelRunHr);
  return S_OK;
}

ZelExtNoxReplay* ZelRecordableAtLevel1(short& oLevel, short& oVersion, short iVersion) {
  oLevel = 1;
  oVersion = iVersion;
  return new ZelImplicitTopOpFactory;
}

#pragma once
// The frame every operator run of this library starts from: the factory, the
// configuration and the journal of the run, each checked with a line naming the
// extension's source file (iStem of the constructor) and "RunOperator".
#include <memory>
#include <string_view>
#include "ZelDiagnostics.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelTopData.h"

class ZelNoxJournalList;
class ZelSoftwareConfiguration;

// The answer of an extension's IsRecordableExt: record level 1 of iVersion, with a new
// replay stream factory.
ZelExtNoxReplay* ZelRecordableAtLevel1(short& oLevel, short& oVersion, short iVersion);

class ZelImplicitRunTopExt : public ZelImplicitOperTopExt {
 protected:
  ZelImplicitRunTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, std::string_view iStem)
      : ZelImplicitOperTopExt(iFactory, iTopData), _stem(iStem) {}
  ~ZelImplicitRunTopExt() override;

  struct RunFrame {
    ZelGeoFactory* factory = nullptr;
    ZelSoftwareConfiguration* config = nullptr;
    std::unique_ptr<ZelNoxJournalList> ownJournal;
    ZelNoxJournalList* journal = nullptr;
    // Made with iWithTopDataWithoutJournal: the configuration's top data without journal,
    // for the sub-operators whose journals the run does not keep.
    std::unique_ptr<ZelTopData> topDataWithoutJournal;
    RunFrame();
    ~RunFrame();
  };
  // 0, or 1 after the line of the first missing piece (factory, configuration, journal,
  // top data without journal).
  int BeginRun(RunFrame& oFrame, bool iWithTopDataWithoutJournal = false);
  // Moves the implicit volumes of iSource onto ioResult: the manager's code, after the
  // run's line when it failed.
  HRESULT TransferImplicits(const RunFrame& iFrame, ZelBody& iSource, ZelBody& ioResult);

  std::string_view _stem;
};

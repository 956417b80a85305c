#pragma once
// Base of every implicit operator extension: the pending error, the working journal,
// the versioning state, and the error finalisation of the run protocol.
#include <memory>
#include <string_view>
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelBodyFreezeMode.h"
#include "ZelExtTopOperator.h"
#include "ZelImplicitVersioningHelp.h"
#include "ZelLists.h"
#include "ZelSetOfPtr.h"
#include "ZelTopMathEvalToolKit.h"

class ZelGeoFactory;
class ZelTolerance;
class ZelError;
class ZelNoxJournalList;
class ZelIPQxTopOperator;

class ExportedByQxScalarFieldsOperators ZelImplicitOperTopExt : public ZelExtTopOperator {
 public:
  ~ZelImplicitOperTopExt() override;

  const ZelString* GetOperatorId() override = 0;
  int RunOperator() override = 0;
  bool IsPolyOperator() override { return true; }
  ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) override = 0;
  void Dump(ZelNoxOutput& ioOut) override = 0;
  void DumpOutputExt(ZelNoxOutput& ioOut) override;
  void WriteInputExt(ZelNoxStream& ioStream) override = 0;
  int CheckInputExt(ZelNoxOutput& ioOut) override;
  int CheckOutputExt(ZelNoxOutput& ioOut) override;
  void WriteOutputExt(ZelNoxStream& ioStream) override;
  void RequireDefinitionOfInputAndOutputObjects() override = 0;

  virtual void FinalizeOutputError();
  virtual void OptionalDefinitionOfInputs(ZelListPtrZelINoxObject& ioInputs) {}
  virtual void OptionalDefinitionOfOutputs(ZelListPtrZelINoxObject& ioOutputs) {}

  void PreRun();
  void PostRun() {}
  // Merges the working journal into the operator's journal when a result exists. Always 0.
  int FinalizeOutputResult();
  // The pending error, handed to the caller (who owns it); the extension forgets it.
  ZelError* CatchOutputError();
  void SetSelectedCells(ZelListPtrZelCell& iFirst, ZelListPtrZelCell& iSecond);
  void SetPersistencyTransactionMode(unsigned char iMode) { _persistencyTransactionMode = iMode; }

  // The top data to use: the caller's when it carries a configuration, else a local
  // copy given the configuration of min(iRequestedLevel, Kiln level) (a default one
  // for a level of 0 or less).
  static const ZelTopData& MakeTopDataConformToImplicitExtension(ZelTopData* iTopData, ZelTopData& ioLocal,
                                                                 short iRequestedLevel);

  // Read access for the framework's tests and dumps.
  ZelError* GetPendingError() const { return _pendingError; }
  const ZelImplicitVersioningHelp& GetVersioningHelp() const { return _versioningHelp; }
  short GetMaxDimOfResultToConvert() const { return _maxDimOfResultToConvert; }
  ZelGeoFactory* GetFactory() const { return _factory; }

 protected:
  ZelImplicitOperTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData);

  // Every extension's RunOperator starts with it: no error or journal of an earlier
  // run survives into the next.
  virtual void Clear();
  virtual void ManageVersioning() {}
  ZelNoxJournalList* GetWorkingJournal();
  // Stores the error a failing run leaves for the framework; an earlier one is flushed.
  void SetPendingError(ZelError* iError);
  void WritePolyInputs(ZelNoxStream& ioStream);
  // The operator's journal, or a journal made for this run and held by ioOwned.
  ZelNoxJournalList* GetRunJournal(std::unique_ptr<ZelNoxJournalList>& ioOwned) const;
  // A new body of the factory holding iSource's topology (its very cells), made by the
  // source's duplicator under iTopData. Null when it cannot be made: then the step that
  // failed has its RunOperator line (naming iFile) and nothing is left in the factory.
  ZelBody* DuplicateBody(ZelBody* iSource, const ZelTopData& iTopData, std::string_view iFile);
  // The dump frame: banner, operator name, level line. iTag names the asking dump;
  // iDashes is the banner's line of dashes.
  void DumpFrame(ZelNoxOutput& ioOut, const char* iBannerName, const char* iTag,
                 const char* iDashes = "# -------------------------------------") const;
  // Class name, "#" and persistent tag of a body, or "nullptr!" for none.
  static std::string BodyLabel(const ZelINoxObject* iObject);

  static int RunOperAndGetResult(ZelIPQxTopOperator& iOperator, ZelBody*& oBody, ZelError*& oError,
                                 ZelBodyFreezeMode iFreezeMode);

  ZelGeoFactory* _factory;
  ZelListPtrZelCell _firstSelectedCells;
  ZelListPtrZelCell _secondSelectedCells;
  unsigned char _persistencyTransactionMode;
  ZelSetOfPtr _firstSelectedCellSet;
  ZelSetOfPtr _secondSelectedCellSet;
  ZelTolerance* _isolatedTolerance;
  ZelTopMathEvalToolKit _mathEvalToolKit;
  ZelImplicitVersioningHelp _versioningHelp;
  ZelError* _pendingError;
  short _maxDimOfResultToConvert;
  ZelNoxJournalList* _workingJournal;

 private:
  void ImplicitThrow();
  void FinalizeOperJournal();
  void StartPersistencyTransaction() {}
  void EndPersistencyTransaction() {}
  void ManageMeshPersistency(const ZelListPtrZelBody&, unsigned char) {}
};

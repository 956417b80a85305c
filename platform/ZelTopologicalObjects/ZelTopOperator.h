#pragma once
// Topological operator of the host: a geometric operator whose result is a body.
#include <memory>
#include "ZelBodyFreezeMode.h"
#include "ZelDiagnostics.h"
#include "ZelLists.h"
#include "ZelNoxOperator.h"
#include "ZelNoxQrtScaleManager.h"
#include "ZelTopData.h"

class ZelExtTopOperator;
class ZelNoxStream;

class ZelTopOperator : public ZelNoxOperator {
  ZEL_DECLARE_METACLASS(ZelTopOperator)
 public:
  ZelTopOperator(ZelGeoFactory& iFactory, const ZelTopData& iTopData, int iFreezeMode, ZelExtTopOperator& iExtension);
  ~ZelTopOperator() override;

  int Run() override;
  void SetFreezeMode(ZelBodyFreezeMode iMode) { _freezeMode = iMode; }
  ZelBodyFreezeMode GetFreezeMode() const { return _freezeMode; }
  virtual ZelBody* GetResult();
  // The result; its creation is reported in ioJournal when one is given.
  virtual ZelBody* GetResult(ZelNoxJournalList* ioJournal);
  virtual void RequireDefinitionOfInputAndOutputObjects();
  const ZelTopData& GetTopData() const { return _topData; }
  // The configuration of the operator's top data (and of its extension's).
  ZelSoftwareConfiguration* GetSoftwareConfiguration() override;
  void SetSoftwareConfiguration(ZelSoftwareConfiguration* iConfig);
  ZelNoxJournalList* GetJournal() const { return _topData.GetJournal(); }

  ZelNoxVirtual* IsTopological() override { return this; }
  bool GivesBodyAsResult() const { return true; }
  // A journal to report the result's cells in.
  bool GivesValidJournalAsResult() const { return GetJournal() != nullptr; }
  // A successful last run with a result body.
  bool HasConsistentResult();
  // Appends the declared input bodies, then the other declared input objects, of the
  // last run (or of the parameters, before any run).
  HRESULT GetInputObjectsForJournal(ZelListPtrZelINoxObject& oObjects);
  // Appends the declared input bodies.
  HRESULT ReadInputBodies(ZelListPtrZelBody& oBodies);
  // The journal check of the host's modeller is not carried: E_NOTIMPL.
  HRESULT BasicCheckJournal() { return E_NOTIMPL; }
  // Live results belong to the host's modeller: null.
  ZelBody* GetLiveResult(ZelNoxJournalList*) { return nullptr; }
  ZelBody* GetLiveResult() { return nullptr; }
  ZelExtTopOperator* GetTopExtension() const { return _topExtension; }

  // The operator keeps the scale manager of its replay (and deletes it).
  void SetNoxQrtScaleManager(ZelNoxQrtScaleManager* iScaleManager) { _scaleManager.reset(iScaleManager); }
  ZelNoxQrtScaleManager* GetNoxQrtScaleManager() const { return _scaleManager.get(); }

  // Reads the base record that ZelExtGeoOperator::WriteInputExt wrote and rebuilds its
  // objects in the factory (*ioFactory, or the stream's when null; it comes back in
  // *ioFactory) under their recorded persistent tags. Appends the declared input bodies
  // to oInputBodies and the declared input objects to oInputObjects, in declaration
  // order (null where nothing was recorded); gives the top data a configuration at the
  // recorded level (capped at the Kiln level) when it has none, the freeze mode, no
  // result body (*oResultBody null), and the record's scale against the factory's to
  // the scale manager. iThirdList and iFastRunContext are not used.
  // On failure nothing is left in the factory, the lists are untouched, the stream is
  // back where it was and a negative code comes back after a diagnostic line.
  static HRESULT LoadInOutput(ZelNoxStream& ioStream, ZelGeoFactory** ioFactory, ZelTopData* ioTopData,
                              ZelBodyFreezeMode* oFreezeMode, ZelListPtrZelINoxObject* oInputBodies,
                              ZelListPtrZelINoxObject* oInputObjects, ZelBody** oResultBody, void* iThirdList,
                              ZelNoxQrtScaleManager* iScaleManager, void* iFastRunContext);

 protected:
  void DefineInputs() override { RequireDefinitionOfInputAndOutputObjects(); }

 private:
  ZelTopData _topData;
  ZelBodyFreezeMode _freezeMode;
  ZelExtTopOperator* _topExtension;
  std::unique_ptr<ZelNoxQrtScaleManager> _scaleManager;
};

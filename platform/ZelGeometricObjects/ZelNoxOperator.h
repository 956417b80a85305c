#pragma once
// Geometric operator of the host: owns its extension and runs it.
#include <optional>
#include "ZelNoxVirtual.h"
#include "ZelStatusCodes.h"
#include "ZelString.h"

class ZelGeoFactory;
class ZelExtGeoOperator;
class ZelSoftwareConfiguration;
class ZelNoxDiagnosis;
class ZelNoxOutput;

class ZelNoxOperator : public ZelNoxVirtual {
  ZEL_DECLARE_METACLASS(ZelNoxOperator)
 public:
  ZelNoxOperator(ZelGeoFactory& iFactory, ZelExtGeoOperator* iExtension);
  ZelNoxOperator(const ZelNoxOperator&) = delete;
  ZelNoxOperator& operator=(const ZelNoxOperator&) = delete;
  ~ZelNoxOperator() override;

  // Declares the inputs, then runs; returns the operator's code (kept as the result status).
  virtual int Run();
  // The id given by SetOperatorId, else the extension's.
  virtual const ZelString* GetOperatorId();
  void SetOperatorId(const ZelString& iId) { _operatorId = iId; }
  virtual ZelSoftwareConfiguration* GetSoftwareConfiguration() { return nullptr; }

  ZelGeoFactory& GetFactory() const { return _factory; }
  ZelExtGeoOperator* GetExtensible() const { return _extension; }
  // The extension; operators that build theirs late override it.
  virtual ZelExtGeoOperator* RequireExtensible() { return _extension; }

  // This operator when it gives a body as its result (topological operators), else null.
  virtual ZelNoxVirtual* IsTopological() { return nullptr; }
  // The factory is fixed at construction: S_OK for that factory, E_INVALIDARG otherwise.
  HRESULT DefineFactory(ZelGeoFactory* iFactory) const { return iFactory == &_factory ? S_OK : E_INVALIDARG; }
  // Interrupt requests are recorded; the runs report through their progress bar.
  void EnableInterrupt(bool iOn) { _interruptEnabled = iOn; }
  bool IsInterruptEnabled() const { return _interruptEnabled; }
  // No replay session: 0.
  int GetSessionIdentifier() const { return 0; }
  // Warnings, kept by the extension in warning mode 701 (ZelNoxWarningModeKeep).
  void SetWarningMode(int iMode);
  int GetWarningMode() const;
  // The i-th kept warning (0-based), or null.
  const ZelNoxDiagnosis* GetWarning(int iIndex) const;
  // Takes ownership of iWarning.
  void AppendWarning(ZelNoxDiagnosis* iWarning);
  void RemoveAllWarning();
  // The code of the last Run (0 before any), or the one set.
  int GetResultStatus() const { return _resultStatus; }
  void SetResultStatus(int iStatus) { _resultStatus = iStatus; }
  // Operators are not replayed in place: 0.
  int GetNumberOfReplay() const { return 0; }
  // The extension's dump of its parameters.
  void DumpObjects(ZelNoxOutput& ioOut);

  // Services of the host's modeller that this platform does not carry; each gives its
  // neutral answer: E_NOTIMPL, null, false or 0, and records nothing.
  HRESULT CreateManifolds() { return E_NOTIMPL; }
  HRESULT AppendDeclarativeManifoldAgent(void*) { return E_NOTIMPL; }
  void* GetContextForFastRun() { return nullptr; }
  void EnableCellTracker(bool) {}
  bool IsCellTrackerEnable() const { return false; }
  void* CreateCellTracker() { return nullptr; }
  HRESULT SetVoBTool(void*) { return E_NOTIMPL; }
  HRESULT GetVoBResults(void*) { return E_NOTIMPL; }
  HRESULT SetDRepBehavior(int) { return E_NOTIMPL; }
  void SetFailsafeMode(int) {}
  int GetFailsafeMode() const { return 0; }
  ZelNoxDiagnosis* GetFailsafeDiagnosis() { return nullptr; }

 protected:
  virtual int RunOperator() = 0;
  // The id given by SetOperatorId, or null.
  const ZelString* GetOperatorIdOverride() const { return _operatorId ? &*_operatorId : nullptr; }
  // Called by Run before RunOperator.
  virtual void DefineInputs() {}

 private:
  ZelGeoFactory& _factory;
  ZelExtGeoOperator* _extension;
  std::optional<ZelString> _operatorId;
  bool _interruptEnabled = false;
  int _resultStatus = 0;
};

#pragma once
// Extension base of every operator: the inputs it declares, its warnings, and the
// record, check and dump hooks the replay machinery calls.
#include <memory>
#include <vector>
#include "ZelNoxDiagnosis.h"
#include "ZelString.h"

class ZelNoxOperator;
class ZelNoxProgressBar;
class ZelNoxOutput;
class ZelNoxStream;
class ZelExtNoxReplay;
class ZelINoxObject;
class ZelBody;
class ZelSoftwareConfiguration;

// Warnings are kept only in this mode.
inline constexpr int ZelNoxWarningModeKeep = 701;

class ZelExtGeoOperator {
 public:
  struct InputEntry {
    ZelINoxObject* object;
    int checkType;
  };

  explicit ZelExtGeoOperator(ZelNoxOperator* iOperator = nullptr) : _operator(iOperator) {}
  ZelExtGeoOperator(const ZelExtGeoOperator&) = delete;
  ZelExtGeoOperator& operator=(const ZelExtGeoOperator&) = delete;
  virtual ~ZelExtGeoOperator();

  virtual const ZelString* GetOperatorId() = 0;
  virtual int RunOperator() = 0;
  virtual bool IsPolyOperator() { return false; }
  // Record level and version, and a new replay stream factory the caller owns; null
  // when the operator does not record.
  virtual ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) { oLevel = 0; oVersion = 0; return nullptr; }
  virtual void Dump(ZelNoxOutput& ioOut) {}
  virtual void DumpOutputExt(ZelNoxOutput& ioOut);
  // Base record: the software level, the freeze mode, the declared input bodies and
  // objects in full (ZelBodyArchive) and the two declaration lists in order, under the
  // stream header "ZelExtGeoOperator" (version 1). ZelTopOperator::LoadInOutput reads it.
  virtual void WriteInputExt(ZelNoxStream& ioStream);
  // 0 CheckOK, 1 CheckWarning, 2 CheckError.
  virtual int CheckInputExt(ZelNoxOutput& ioOut);
  virtual int CheckOutputExt(ZelNoxOutput& ioOut);
  // Validation of a stored output record against this operator (iMode the host's check
  // level): 1 when it can be read as an output record, else 0.
  unsigned char ValidateOutputExt(ZelNoxStream& ioStream, ZelNoxOutput& ioOut, int iMode);
  virtual void WriteOutputExt(ZelNoxStream& ioStream);

  // Input declaration (list 1 bodies, list 2 other objects).
  void AddInputObject(ZelINoxObject* iObject, int iCheckType);
  void ClearInputDeclarations();
  // Declares the inputs again from the operator's parameters (what a run does first).
  virtual void DeclareInputs() {}
  const std::vector<InputEntry>& GetInputBodies() const { return _inputBodies; }
  const std::vector<InputEntry>& GetInputObjects() const { return _inputObjects; }

  // The progress bar the run reports to (borrowed; null: no reports).
  void SetProgressBar(ZelNoxProgressBar* iBar) { _progressBar = iBar; }
  ZelNoxProgressBar* GetProgressBar() const { return _progressBar; }
  void SetWarningMode(int iMode) { _warningMode = iMode; }
  int GetWarningMode() const { return _warningMode; }
  // Takes ownership; kept only in warning mode 701, dropped otherwise.
  void AppendWarning(ZelNoxDiagnosis* iWarning);
  const std::vector<std::unique_ptr<ZelNoxDiagnosis>>& GetWarnings() const { return _warnings; }
  void RemoveAllWarnings() { _warnings.clear(); }

  ZelNoxOperator* GetOperator() const { return _operator; }
  void SetOperator(ZelNoxOperator* iOperator) { _operator = iOperator; }

 protected:
  void AddInputBodyEntry(ZelBody* iBody, int iCheckType);
  // The result body of a topological extension; null for geometric ones.
  virtual ZelBody* GetResultBody() { return nullptr; }
  // What the base record keeps of the operator's context.
  virtual ZelSoftwareConfiguration* GetRecordedConfiguration() const;
  virtual int GetRecordedFreezeMode() const { return 0; }

 private:
  ZelNoxOperator* _operator;
  std::vector<InputEntry> _inputBodies;
  std::vector<InputEntry> _inputObjects;
  int _warningMode = 0;
  ZelNoxProgressBar* _progressBar = nullptr;
  std::vector<std::unique_ptr<ZelNoxDiagnosis>> _warnings;
};

#pragma once
// Check of a journal against a body: every face of the checked body must have a
// creation report whose origins are cells of the declared input bodies (at least one
// origin), and every edge of it a creation report (any origins), seams excepted (an edge
// run twice by one loop, which closes a face on itself). Reports of inserted journals not
// merged yet count.
#include "ZelDiagnostics.h"
#include "ZelTopData.h"

class ZelGeoFactory;
class ZelBody;
class ZelIPQxTopOperator;

class ZelIPQxTopCheckJournal {
 public:
  virtual ~ZelIPQxTopCheckJournal() = default;
  // Declares a body whose cells may be origins; iCheckType is the journal-check kind
  // (32 or 33). A null body is ignored.
  virtual void AddInputBody(ZelBody* iBody, int iCheckType) = 0;
  // Checks the journal of the top data. 0 when the check ran (whatever the verdict);
  // E_FAIL, with a diagnostic line, when the top data has no journal.
  virtual int Run() = 0;
  // 0 when the journal passed; 1 (failed) until a run has completed, and after a run
  // that found a face or an edge without its report (a line names the first one).
  virtual int GetVerdict() const = 0;
  // Deletes the checker.
  virtual void Release() = 0;
};

// A checker of iTopData's journal for iBody (both borrowed); null when the factory or
// the body is null. The operator is reserved (null).
ZelIPQxTopCheckJournal* ZelPQxCreateTopCheckJournal(ZelIPQxTopOperator* iOperator, ZelGeoFactory* iFactory,
                                                   const ZelTopData& iTopData, ZelBody* iBody);

#pragma once
// Domain creation: a new body of the input body's factory that holds every domain of
// the input body followed by the given cells as new domains (cells are shared, not
// copied). The new domains are appended to the caller's output list by Run.
//
// Journal (the top data's, when it has one): the new body created from the input body.
#include "ZelLists.h"
#include "ZelTopData.h"

class ZelBody;
class ZelCell;

class ZelIPQxTopCreateDomains {
 public:
  virtual ~ZelIPQxTopCreateDomains() = default;
  // 0 on success (the new domains appended to the output list given at creation);
  // E_INVALIDARG when there is no cell, a cell is null, a cell is not a volume, or the
  // input body has no factory any more. Nothing is made on failure.
  virtual int Run() = 0;
  // The new body (in the factory; the caller owns it), null before a successful run.
  virtual ZelBody* GetResult() = 0;
  // Deletes the operator (the same as delete).
  virtual void Release() = 0;
};

// iBody: the body the domains are added to (left unchanged). iCells: the first cells of
// the new domains (volumes). iOptions: reserved (empty). oDomains: the caller's list
// that Run fills; it must outlive the operator's run. The top data is copied.
// Null when the body is null.
ZelIPQxTopCreateDomains* ZelPQxCreateTopCreateDomains(ZelBody* iBody, const ZelListPtrZelCell& iCells,
                                                      const ZelRawCollint& iOptions, ZelListPtrZelCell& oDomains,
                                                      const ZelTopData& iTopData);

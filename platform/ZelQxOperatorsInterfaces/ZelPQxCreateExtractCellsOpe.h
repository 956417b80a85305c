#pragma once
// Cell extraction: a new body made of chosen cells of an input body (sharing them), or,
// in complementary mode, of the input's other cells of the same dimensions; for a wire
// body in complementary mode, of the wires none of whose edges is chosen, as wires.
#include "ZelLists.h"
#include "ZelTopData.h"

class ZelGeoFactory;
class ZelBody;

class ZelIPQxExtractCellsOpe {
 public:
  virtual ~ZelIPQxExtractCellsOpe() = default;
  virtual void SetComplementaryMode(bool iComplementary) = 0;
  // 0 on success; E_INVALIDARG when a cell does not belong to the input body.
  virtual int Run() = 0;
  // The new body (in the factory), null before a successful run.
  virtual ZelBody* GetResult() = 0;
  virtual void Release() = 0;
};

// Null when the factory or the body is null.
ZelIPQxExtractCellsOpe* ZelPQxCreateExtractCellsOpe(ZelGeoFactory* iFactory, const ZelTopData& iTopData,
                                                    ZelBody* iBody, const ZelListPtrZelCell& iCells);

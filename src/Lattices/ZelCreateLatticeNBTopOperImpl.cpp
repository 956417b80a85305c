#include "ZelCreateLatticeNBTopOperImpl.h"
#include "ZelLatticeOperatorIds.h"

const ZelString* ZelCreateLatticeNBTopOperImpl::GetDefaultOperatorId() {
  return ZelLatticeOperatorIds::Id(ZelLatticeOperatorIds::LatticeNB);
}

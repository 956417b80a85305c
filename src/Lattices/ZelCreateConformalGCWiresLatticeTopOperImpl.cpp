#include "ZelCreateConformalGCWiresLatticeTopOperImpl.h"
#include "ZelLatticeOperatorIds.h"

const ZelString* ZelCreateConformalGCWiresLatticeTopOperImpl::GetDefaultOperatorId() {
  return ZelLatticeOperatorIds::Id(ZelLatticeOperatorIds::ConformalGCWiresLattice);
}

#include "ZelCreateConformalGCRadialWiresLatticeTopOperImpl.h"
#include "ZelLatticeOperatorIds.h"

const ZelString* ZelCreateConformalGCRadialWiresLatticeTopOperImpl::GetDefaultOperatorId() {
  return ZelLatticeOperatorIds::Id(ZelLatticeOperatorIds::ConformalGCRadialWiresLattice);
}

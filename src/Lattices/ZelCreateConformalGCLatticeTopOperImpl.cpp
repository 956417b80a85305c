#include "ZelCreateConformalGCLatticeTopOperImpl.h"
#include "ZelLatticeOperatorIds.h"

const ZelString* ZelCreateConformalGCLatticeTopOperImpl::GetDefaultOperatorId() {
  return ZelLatticeOperatorIds::Id(ZelLatticeOperatorIds::ConformalGCLattice);
}

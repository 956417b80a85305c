#include "ZelCreateConformalGCMultiFaceLatticeTopOperImpl.h"
#include "ZelLatticeOperatorIds.h"

const ZelString* ZelCreateConformalGCMultiFaceLatticeTopOperImpl::GetDefaultOperatorId() {
  return ZelLatticeOperatorIds::Id(ZelLatticeOperatorIds::ConformalGCMultiFaceLattice);
}

#include "ZelCreateConformalLatticeTopOperImpl.h"
#include "ZelLatticeOperatorIds.h"

const ZelString* ZelCreateConformalLatticeTopOperImpl::GetDefaultOperatorId() {
  return ZelLatticeOperatorIds::Id(ZelLatticeOperatorIds::ConformalLattice);
}

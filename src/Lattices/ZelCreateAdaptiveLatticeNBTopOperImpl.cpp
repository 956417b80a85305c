#include "ZelCreateAdaptiveLatticeNBTopOperImpl.h"
#include "ZelLatticeOperatorIds.h"

const ZelString* ZelCreateAdaptiveLatticeNBTopOperImpl::GetDefaultOperatorId() {
  return ZelLatticeOperatorIds::Id(ZelLatticeOperatorIds::AdaptiveLatticeNB);
}

#pragma once
// Clash statuses of polyhedral bodies against a cavity.
class ZelPolyBodySimpleClashOper {
 public:
  enum ClashStatus : int {
    ClashUnknown = 0,  // not tested yet
    NoClash = 1,
    Clash = 2
  };
};

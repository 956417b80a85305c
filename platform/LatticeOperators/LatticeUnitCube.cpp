#include "LatticeUnitCube.h"
#include <cmath>
#include <new>
#include "LatticeNBModel.h"

namespace lattice {

HRESULT ScaleLatticeToUnitCube(const LatticeNBModel& iPattern, LatticeNBModel*& oOut) {
  oOut = nullptr;
  if (iPattern.NumNodes() == 0) return E_INVALIDARG;
  double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (auto [it, end] = iPattern.GetNodes(); it != end; ++it) {
    const auto& n = iPattern.GetNodeFromId(static_cast<uint32_t>(*it));
    const double c[3] = {n.x, n.y, n.z};
    for (int a = 0; a < 3; ++a) {
      if (!std::isfinite(c[a])) return E_INVALIDARG;
      low[a] = std::min(low[a], c[a]);
      high[a] = std::max(high[a], c[a]);
    }
  }
  auto* out = new (std::nothrow) LatticeNBModel(iPattern);
  if (!out) return E_OUTOFMEMORY;
  auto map = [&](int iAxis, double iValue) {
    const double extent = high[iAxis] - low[iAxis];
    return extent > 0.0 ? (iValue - low[iAxis]) / extent : 0.5;
  };
  for (auto [it, end] = out->GetNodes(); it != end; ++it) {
    auto& n = out->GetNodeFromId(static_cast<uint32_t>(*it));
    n.x = map(0, n.x);
    n.y = map(1, n.y);
    n.z = map(2, n.z);
  }
  oOut = out;
  return S_OK;
}

}  // namespace lattice

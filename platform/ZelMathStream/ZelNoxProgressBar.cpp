#include "ZelNoxProgressBar.h"
#include <algorithm>
#include <cmath>

ZelNoxProgressBar::ZelNoxProgressBar(ZelNoxProgressBar* iParent, double iFrom, double iTo)
    : _parent(iParent), _from(iFrom), _to(iTo) {}

ZelNoxProgressBar* ZelNoxProgressBar::Root() {
  ZelNoxProgressBar* bar = this;
  while (bar->_parent) bar = bar->_parent;
  return bar;
}

const ZelNoxProgressBar* ZelNoxProgressBar::Root() const {
  const ZelNoxProgressBar* bar = this;
  while (bar->_parent) bar = bar->_parent;
  return bar;
}

bool ZelNoxProgressBar::SetProgress(double iValue, double iMax, bool, const char*) {
  const double max = iMax > 0.0 && std::isfinite(iMax) ? iMax : 100.0;
  double fraction = std::isfinite(iValue) ? std::clamp(iValue / max, 0.0, 1.0) : 0.0;
  // Map through the chain of children to the root's scale.
  double position = 100.0 * fraction;
  for (const ZelNoxProgressBar* bar = this; bar->_parent; bar = bar->_parent)
    position = bar->_from + (bar->_to - bar->_from) * position / 100.0;
  return Root()->Report(position);
}

bool ZelNoxProgressBar::Report(double iRootPosition) {
  _positions.push_back(iRootPosition);
  const int call = static_cast<int>(_positions.size());
  if (_refuseFrom > 0 && call >= _refuseFrom) return false;
  return !_hook || _hook(iRootPosition);
}

double ZelNoxProgressBar::GetRootPosition() const {
  const auto& p = Root()->_positions;
  return p.empty() ? 0.0 : p.back();
}

int ZelNoxProgressBar::GetReportCount() const { return static_cast<int>(Root()->_positions.size()); }

const std::vector<double>& ZelNoxProgressBar::GetRootPositions() const { return Root()->_positions; }

void ZelNoxProgressBar::SetInterruptionHook(std::function<bool(double)> iHook) { Root()->_hook = std::move(iHook); }

void ZelNoxProgressBar::RefuseFromCallForTest(int iCall) { Root()->_refuseFrom = std::max(0, iCall); }

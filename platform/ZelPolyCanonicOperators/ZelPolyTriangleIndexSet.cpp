#include "ZelPolyTriangleIndexSet.h"
#include <algorithm>

namespace {

bool StrictlyAscending(std::vector<int>::const_iterator iFirst, std::vector<int>::const_iterator iLast) {
  return std::adjacent_find(iFirst, iLast, [](int a, int b) { return a >= b; }) == iLast;
}

}  // namespace

ZelPolyTriangleIndexSet::ZelPolyTriangleIndexSet(std::vector<int> iAscending) : _items(std::move(iAscending)) {
  if (StrictlyAscending(_items.begin(), _items.end())) return;
  std::sort(_items.begin(), _items.end());
  _items.erase(std::unique(_items.begin(), _items.end()), _items.end());
}

std::pair<ZelPolyTriangleIndexSet::const_iterator, bool> ZelPolyTriangleIndexSet::insert(int iTriangle) {
  if (_items.empty() || _items.back() < iTriangle) {
    _items.push_back(iTriangle);
    return {_items.end() - 1, true};
  }
  auto it = std::lower_bound(_items.begin(), _items.end(), iTriangle);
  if (*it == iTriangle) return {it, false};
  return {_items.insert(it, iTriangle), true};
}

ZelPolyTriangleIndexSet::const_iterator ZelPolyTriangleIndexSet::find(int iTriangle) const {
  auto it = std::lower_bound(_items.begin(), _items.end(), iTriangle);
  return it != _items.end() && *it == iTriangle ? it : _items.end();
}

void ZelPolyTriangleIndexSet::MergeTail(size_t iOld) {
  const auto mid = _items.begin() + static_cast<std::ptrdiff_t>(iOld);
  if (!StrictlyAscending(mid, _items.end())) {
    std::sort(mid, _items.end());
    _items.erase(std::unique(mid, _items.end()), _items.end());
  }
  if (iOld == 0 || mid == _items.end() || *(mid - 1) < *mid) return;
  std::inplace_merge(_items.begin(), _items.begin() + static_cast<std::ptrdiff_t>(iOld), _items.end());
  _items.erase(std::unique(_items.begin(), _items.end()), _items.end());
}

ZelPolyTriangleIndexSet ZelPolyTriangleIndexSet::Union(const std::vector<const ZelPolyTriangleIndexSet*>& iSets) {
  // The sets laid end to end, then merged pairwise run by run (log of the count passes).
  ZelPolyTriangleIndexSet out;
  size_t total = 0;
  for (const auto* s : iSets) total += s->size();
  out._items.reserve(total);
  std::vector<size_t> bounds{0};
  for (const auto* s : iSets) {
    if (s->empty()) continue;
    out._items.insert(out._items.end(), s->_items.begin(), s->_items.end());
    bounds.push_back(out._items.size());
  }
  auto at = [&](size_t k) { return out._items.begin() + static_cast<std::ptrdiff_t>(k); };
  while (bounds.size() > 2) {
    std::vector<size_t> next{0};
    for (size_t r = 0; r + 2 < bounds.size(); r += 2) {
      std::inplace_merge(at(bounds[r]), at(bounds[r + 1]), at(bounds[r + 2]));
      next.push_back(bounds[r + 2]);
    }
    if (bounds.size() % 2 == 0) next.push_back(bounds.back());
    bounds.swap(next);
  }
  out._items.erase(std::unique(out._items.begin(), out._items.end()), out._items.end());
  return out;
}

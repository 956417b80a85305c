#pragma once
// An ordered set of triangle numbers held in one ascending array without repeats: a basin
// of a watershed record. It iterates in ascending order like std::set<int>; inserting
// above the largest number appends, anywhere else it shifts the numbers above.
#include <cstddef>
#include <utility>
#include <vector>

class ZelPolyTriangleIndexSet {
 public:
  using value_type = int;
  using const_iterator = std::vector<int>::const_iterator;
  using iterator = const_iterator;

  ZelPolyTriangleIndexSet() = default;
  // Takes iAscending as it is when it ascends strictly; sorts it and drops repeats otherwise.
  explicit ZelPolyTriangleIndexSet(std::vector<int> iAscending);

  const_iterator begin() const { return _items.begin(); }
  const_iterator end() const { return _items.end(); }
  size_t size() const { return _items.size(); }
  bool empty() const { return _items.empty(); }
  void clear() { _items.clear(); }
  void reserve(size_t iCount) { _items.reserve(iCount); }

  // The number and true when it was not in the set yet.
  std::pair<const_iterator, bool> insert(int iTriangle);
  // The union with the numbers of [iFirst, iLast) (in any order).
  template <class It>
  void insert(It iFirst, It iLast) {
    const size_t old = _items.size();
    _items.insert(_items.end(), iFirst, iLast);
    MergeTail(old);
  }
  const_iterator find(int iTriangle) const;
  size_t count(int iTriangle) const { return find(iTriangle) != end() ? 1 : 0; }
  bool contains(int iTriangle) const { return count(iTriangle) != 0; }

  // The union of several sets, each read once.
  static ZelPolyTriangleIndexSet Union(const std::vector<const ZelPolyTriangleIndexSet*>& iSets);

  friend bool operator==(const ZelPolyTriangleIndexSet& a, const ZelPolyTriangleIndexSet& b) {
    return a._items == b._items;
  }

 private:
  // Merges the numbers appended from iOld on into the ascending part before them.
  void MergeTail(size_t iOld);
  std::vector<int> _items;
};

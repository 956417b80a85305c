#pragma once
// The host's collections. Positions are 1-based, as in the host's API.
#include <vector>
#include <algorithm>
#include <cstddef>

template <class T>
class ZelListVal {
 public:
  ZelListVal() = default;
  int Size() const { return static_cast<int>(_items.size()); }
  void Append(const T& iItem) { _items.push_back(iItem); }
  // 1-based access; positions outside 1..Size() are a programming error.
  T& operator[](int iPos) { return _items.at(static_cast<size_t>(iPos - 1)); }
  const T& operator[](int iPos) const { return _items.at(static_cast<size_t>(iPos - 1)); }
  // 1-based position of the item, 0 when absent.
  int Locate(const T& iItem) const {
    auto it = std::find(_items.begin(), _items.end(), iItem);
    return it == _items.end() ? 0 : static_cast<int>(it - _items.begin()) + 1;
  }
  void RemoveAll() { _items.clear(); }
  void RemovePosition(int iPos) { _items.erase(_items.begin() + (iPos - 1)); }
  const std::vector<T>& Items() const { return _items; }
  auto begin() const { return _items.begin(); }
  auto end() const { return _items.end(); }
  auto begin() { return _items.begin(); }
  auto end() { return _items.end(); }

 private:
  std::vector<T> _items;
};

// Borrowed pointers, 1-based.
template <class T>
using ZelListPtr = ZelListVal<T*>;

class ZelCell;
class ZelBody;
class ZelVolume;
class ZelFace;
class ZelEdge;
class ZelWire;
class ZelINoxObject;
class ZelString;
using ZelListPtrZelCell = ZelListPtr<ZelCell>;
using ZelListPtrZelBody = ZelListPtr<ZelBody>;
using ZelListPtrZelVolume = ZelListPtr<ZelVolume>;
using ZelListPtrZelFace = ZelListPtr<ZelFace>;
using ZelListPtrZelEdge = ZelListPtr<ZelEdge>;
using ZelListPtrZelWire = ZelListPtr<ZelWire>;
using ZelListPtrZelINoxObject = ZelListPtr<ZelINoxObject>;

// Raw value collections of numbers, 1-based.
using ZelRawColldouble = ZelListVal<double>;
using ZelRawCollint = ZelListVal<int>;
// Raw collection of untyped pointers, 1-based; the user knows what they point to.
using ZelRawCollPV = ZelListVal<void*>;

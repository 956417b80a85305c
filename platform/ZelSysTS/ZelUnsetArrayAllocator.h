#pragma once
// An allocator for large transient arrays whose every element is written before it is read:
// resize leaves new elements of trivial types unset (no serial zero fill before a parallel
// one), on the storage of ZelLargeArrayAllocator.
#include <new>
#include <type_traits>
#include <utility>
#include <vector>
#include "ZelLargeArrayAllocator.h"

template <class T>
struct ZelUnsetArrayAllocator : ZelLargeArrayAllocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = ZelUnsetArrayAllocator<U>;
  };

  ZelUnsetArrayAllocator() = default;
  template <class U>
  ZelUnsetArrayAllocator(const ZelUnsetArrayAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* iAt) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(iAt)) U;
  }
  template <class U, class... Args>
  void construct(U* iAt, Args&&... iArgs) {
    ::new (static_cast<void*>(iAt)) U(std::forward<Args>(iArgs)...);
  }
};

template <class T>
using ZelUnsetArray = std::vector<T, ZelUnsetArrayAllocator<T>>;

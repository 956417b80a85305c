// Arrays on the large-array allocator hold what they are given on both sides of the
// huge-page size, through growth, copies and moves.
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "ZelLargeArrayAllocator.h"

TEST(ZelLargeArrayAllocator, ArraysOnBothSidesOfTheHugePageSizeKeepTheirValues) {
  using Array = std::vector<uint32_t, ZelLargeArrayAllocator<uint32_t>>;
  constexpr size_t kHuge = (size_t{2} << 20) / sizeof(uint32_t);
  for (size_t count : {size_t{0}, size_t{1}, size_t{1000}, kHuge - 1, kHuge, kHuge + 1, 3 * kHuge + 7}) {
    Array a(count, 7);
    for (size_t i = 0; i < count; ++i) a[i] = static_cast<uint32_t>(i * 2654435761u);
    Array grown = a;
    for (size_t i = 0; i < 1000; ++i) grown.push_back(static_cast<uint32_t>(i));  // crosses the size
    Array moved = std::move(grown);
    ASSERT_EQ(moved.size(), count + 1000) << count;
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(moved[i], a[i]) << count << " " << i;
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(moved[count + i], i);
    moved.shrink_to_fit();
    moved.resize(count / 2);
    moved.shrink_to_fit();
    for (size_t i = 0; i < count / 2; ++i) ASSERT_EQ(moved[i], a[i]);
  }
  // A block that starts on a huge-page boundary is handed out for the large sizes.
  ZelLargeArrayAllocator<char> raw;
  char* block = raw.allocate(size_t{5} << 20);
#if defined(__linux__)
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (size_t{2} << 20), 0u);
#endif
  block[0] = 1;
  block[(size_t{5} << 20) - 1] = 2;
  EXPECT_EQ(block[0] + block[(size_t{5} << 20) - 1], 3);
  raw.deallocate(block, size_t{5} << 20);
  EXPECT_THROW(ZelLargeArrayAllocator<uint64_t>().allocate(static_cast<size_t>(-1) / 4), std::bad_array_new_length);
}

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

// Vectors on the standard allocator prepared for huge pages read as plain resize, assign,
// append and copy would leave them, for sizes on both sides of the huge-page and
// parallel-touch sizes, starting empty or already holding elements (which must survive the
// reallocation).
TEST(ZelLargeArrayAllocator, PreparedVectorsHoldWhatPlainOnesHold) {
  constexpr size_t kMiB = (size_t{1} << 20) / sizeof(uint64_t);
  const size_t counts[] = {0, 1, 1000, 2 * kMiB - 1, 2 * kMiB + 1, 4 * kMiB, 9 * kMiB + 3};
  for (size_t held : {size_t{0}, size_t{5}, 3 * kMiB}) {
    std::vector<uint64_t> before(held);
    for (size_t i = 0; i < held; ++i) before[i] = i * 0x9E3779B97F4A7C15ull;
    for (size_t count : counts) {
      SCOPED_TRACE(testing::Message() << "held " << held << ", count " << count);
      std::vector<uint64_t> expected = before;
      expected.resize(count);
      std::vector<uint64_t> resized = before;
      ZelResizeLarge(resized, count);
      ASSERT_EQ(resized, expected);

      expected = before;
      expected.resize(count, 77);
      std::vector<uint64_t> valued = before;
      ZelResizeLarge(valued, count, 77);
      ASSERT_EQ(valued, expected);

      std::vector<uint64_t> reserved = before;
      ZelReserveLarge(reserved, count);
      ASSERT_EQ(reserved, before);
      ASSERT_GE(reserved.capacity(), count);

      std::vector<uint64_t> filled = before;
      ZelFillLarge(filled, count, 5);
      ASSERT_EQ(filled, std::vector<uint64_t>(count, 5));

      std::vector<uint64_t> source(count);
      for (size_t i = 0; i < count; ++i) source[i] = i ^ (i >> 3);
      std::vector<uint64_t> assigned = before;
      ZelAssignLarge(assigned, source.begin() + static_cast<std::ptrdiff_t>(count / 3), source.end());
      ASSERT_EQ(assigned, std::vector<uint64_t>(source.begin() + static_cast<std::ptrdiff_t>(count / 3), source.end()));
      ASSERT_EQ(ZelCopyLarge(source), source);
      std::vector<uint64_t> appended = before, concatenated = before;
      ZelAppendLarge(appended, source.begin(), source.end());
      concatenated.insert(concatenated.end(), source.begin(), source.end());
      ASSERT_EQ(appended, concatenated);
    }
  }
}

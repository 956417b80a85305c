#pragma once
// Ranks of the kept items of a sequence, on all cores: what an ordered filter or a
// numbering in order of first occurrence needs.
#include <algorithm>
#include <cstddef>
#include <vector>
#include <tbb/parallel_for.h>

class ZelPolyRanks {
 public:
  // Counts the i in [0, iCount) that iKeep(i) keeps, calls iReady(count), then
  // iEmit(i, rank) for every kept i, rank counting the kept items before it; iKeep is
  // called twice per item. Answers the count.
  template <class Keep, class Ready, class Emit>
  static size_t ForKept(size_t iCount, Keep&& iKeep, Ready&& iReady, Emit&& iEmit) {
    constexpr size_t kBlock = 16384;
    const size_t blocks = (iCount + kBlock - 1) / kBlock;
    std::vector<size_t> base(blocks + 1, 0);
    tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
      size_t kept = 0;
      for (size_t i = b * kBlock, e = std::min(iCount, (b + 1) * kBlock); i < e; ++i) kept += iKeep(i) ? 1 : 0;
      base[b + 1] = kept;
    });
    for (size_t b = 0; b < blocks; ++b) base[b + 1] += base[b];
    iReady(base[blocks]);
    tbb::parallel_for(size_t(0), blocks, [&](size_t b) {
      size_t rank = base[b];
      for (size_t i = b * kBlock, e = std::min(iCount, (b + 1) * kBlock); i < e; ++i)
        if (iKeep(i)) iEmit(i, rank++);
    });
    return base[blocks];
  }
};

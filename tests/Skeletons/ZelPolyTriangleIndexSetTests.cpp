// The basins' ordered sets of triangle numbers against std::set fed the same numbers.
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>
#include "ZelPolyTriangleIndexSet.h"

namespace {

// Fills ZelPolyTriangleIndexSet one number at a time, by range, by construction from a vector and
// by union, and compares contents and order with a std::set given the same numbers. Runs supplies
// fixed edge cases followed by random lists from a seed, and the Items overloads bring both kinds
// of set to vectors.
std::vector<int> Items(const ZelPolyTriangleIndexSet& s) { return {s.begin(), s.end()}; }
std::vector<int> Items(const std::set<int>& s) { return {s.begin(), s.end()}; }

// Runs of numbers: ascending, descending, interleaved, overlapping, repeated, empty.
std::vector<std::vector<int>> Runs(unsigned iSeed) {
  std::mt19937 rng(iSeed);
  std::vector<std::vector<int>> runs = {{}, {5}, {1, 2, 3, 10}, {9, 4, 4, 2}, {0, 3, 10, 11}, {10, 10, 10}, {}};
  for (int k = 0; k < 6; ++k) {
    std::vector<int> r(rng() % 40);
    // Plain remainders of the generator's output give the same lists with each standard library;
    // values stay within 0 to 59, so repeats are common.
    for (int& x : r) x = static_cast<int>(rng() % 60);
    if (k % 2) std::sort(r.begin(), r.end());
    runs.push_back(r);
  }
  return runs;
}

}  // namespace

TEST(ZelPolyTriangleIndexSet, InsertsAndUnionsAsStdSet) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const auto runs = Runs(seed);
    std::set<int> all;
    ZelPolyTriangleIndexSet one, ranges;
    std::vector<ZelPolyTriangleIndexSet> parts;
    for (const auto& r : runs) {
      std::set<int> part(r.begin(), r.end());
      parts.emplace_back(r);
      EXPECT_EQ(Items(parts.back()), Items(part));
      for (int x : r) {
        // Must be read before x enters the reference set, or it would be false each time.
        const bool fresh = !all.count(x);
        const auto [it, added] = one.insert(x);
        all.insert(x);
        EXPECT_EQ(added, fresh);
        // The iterator has to point at x even when x was already there.
        EXPECT_EQ(*it, x);
      }
      ranges.insert(r.begin(), r.end());
      EXPECT_EQ(Items(one), Items(all));
      EXPECT_EQ(Items(ranges), Items(all));
    }
    std::vector<const ZelPolyTriangleIndexSet*> from;
    // Addresses are taken only once parts is complete, since its growth would move the elements.
    for (const auto& p : parts) from.push_back(&p);
    EXPECT_EQ(Items(ZelPolyTriangleIndexSet::Union(from)), Items(all)) << seed;
    from.resize(3);  // an odd count of runs, one of them empty
    std::set<int> three;
    for (size_t k = 0; k < 3; ++k) three.insert(runs[k].begin(), runs[k].end());
    EXPECT_EQ(Items(ZelPolyTriangleIndexSet::Union(from)), Items(three));
    // Tries numbers just outside the range too: -1, 60 and 61 are in no run.
    for (int x = -1; x <= 61; ++x) EXPECT_EQ(one.count(x), all.count(x)) << x;
  }
  EXPECT_TRUE(ZelPolyTriangleIndexSet::Union({}).empty());
}

/*
 * Checks NonBondedPairs against a brute-force list built from a symmetric bond matrix: every pair
 * (i, j) with j below i, in ascending order, with bonded pairs removed. Five fixed cases and 30
 * random bond sets are compared through iteration, size, empty and positional indexing. A second
 * test checks that indexing at the length stops fatally and that a default-built list iterates to
 * nothing.
 */
#include "pairs.hpp"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "support.hpp"

namespace varnu {
namespace {

using Pairs = std::vector<std::pair<Index, Index>>;

// The pairs as the list would hold them: (i, j) for i above j, both ascending, bonded ones left
// out.
Pairs spelled_out(std::size_t atoms, const std::vector<std::vector<Index>>& partners) {
  // Filling both cells makes a partner listed on one side only count both ways, and a repeated
  // partner just sets the same cell again.
  std::vector<std::vector<bool>> bonded(atoms, std::vector<bool>(atoms, false));
  for (Index a = 0; a < partners.size(); ++a) {
    for (const Index b : partners[a]) {
      // Out-of-range partners such as 9 in the seven-atom case are ignored, as are rows at or past
      // `atoms`.
      if (a < atoms && b < atoms) bonded[a][b] = bonded[b][a] = true;
    }
  }
  Pairs out;
  for (Index i = 0; i < atoms; ++i) {
    // Walks the lower triangle row by row: with 3 atoms and no bonds this gives (1,0), (2,0),
    // (2,1).
    for (Index j = 0; j < i; ++j) {
      if (!bonded[i][j]) out.emplace_back(i, j);
    }
  }
  return out;
}

Pairs iterated(const NonBondedPairs& pairs) {
  Pairs out;
  for (const Pair p : pairs) out.emplace_back(p.i, p.j);
  return out;
}

TEST(NonBondedPairs, IterateAndIndexTheListInItsOrder) {
  struct Case {
    const char* what;
    std::size_t atoms;
    std::vector<std::vector<Index>> partners;
  };
  std::vector<Case> cases = {
      {"no atoms", 0, {}},
      {"one atom", 1, {{}}},
      {"two bonded atoms", 2, {{1}, {0}}},
      {"no bonds", 6, {}},
      // Partners given on one side only, out of order, repeated, beyond the atoms; rows whose
      // every pair is bonded.
      {"uneven partner lists", 7, {{3, 1, 1}, {}, {0, 1}, {}, {3, 2, 0, 1, 9}, {4}, {5, 0}}},
  };
  std::mt19937_64 rng(15);
  for (int trial = 0; trial < 30; ++trial) {
    // Gives 1 to 40 atoms and up to 2*atoms-1 bond draws. Self-bonds are skipped and repeated
    // bonds can occur.
    const std::size_t atoms = 1 + rng() % 40;
    std::vector<std::vector<Index>> partners(atoms);
    for (std::size_t bond = rng() % (2 * atoms); bond > 0; --bond) {
      const Index a = rng() % atoms;
      const Index b = rng() % atoms;
      if (a != b) {
        partners[a].push_back(b);
        partners[b].push_back(a);
      }
    }
    cases.push_back({"random bonds", atoms, partners});
  }
  for (const Case& c : cases) {
    const NonBondedPairs pairs(c.atoms, c.partners);
    const Pairs expected = spelled_out(c.atoms, c.partners);
    EXPECT_EQ(iterated(pairs), expected) << c.what;
    // ASSERT rather than EXPECT, so the index loop below never reads past a list shorter than
    // expected.
    ASSERT_EQ(pairs.size(), expected.size()) << c.what;
    EXPECT_EQ(pairs.empty(), expected.empty()) << c.what;
    for (std::size_t n = 0; n < expected.size(); ++n) {
      const Pair p = pairs[n];
      EXPECT_EQ(std::make_pair(p.i, p.j), expected[n]) << c.what << " at " << n;
    }
  }
}

TEST(NonBondedPairs, PositionBeyondTheListStops) {
  // With 0 and 1 bonded among 3 atoms, only (2,0) and (2,1) remain, so position 2 is one past the
  // end.
  const NonBondedPairs pairs(3, {{1}, {0}});
  EXPECT_FATAL(pairs[2], "index out of bounds: the len is 2 but the index is 2");
  EXPECT_TRUE(iterated(NonBondedPairs()).empty());
}

}  // namespace
}  // namespace varnu

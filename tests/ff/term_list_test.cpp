/*
 * Checks that TermList's own energy and add_gradient give exactly what a plain loop over its terms
 * gives, each term called through the EnergyTerm interface. Matching covers the energy, the
 * gradient rows and any fatal stop. Each case builds a list, evaluates it both ways from equal
 * starting gradients through run(), and compares the two Outcomes bit for bit with expect_same,
 * counting every NaN as one value. Further tests cover out-of-range atom indices in single terms
 * and in blocks, the order in which pushed terms and expanded blocks come back, moving a list, and
 * a reserve that cannot be met.
 */
#include "ff/term_list.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ff/bonds.hpp"
#include "ff/nonbonded.hpp"
#include "ff/term_testing.hpp"
#include "pairs.hpp"
#include "platform/fatal.hpp"
#include "support.hpp"

namespace varnu::ff {
namespace {

using testing::bits_of;
using testing::preloaded;

// NaN and Inf go into the unbounded coordinates, so both evaluations must agree on non-finite
// arithmetic as well as on finite values.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// What an evaluation left behind: the energy (or the stop) and the gradient rows.
struct Outcome {
  double energy = 0.0;
  Gradient gradient;
  // Set only when a FatalStop was caught; if the energy call stopped, energy stays 0.0 and the
  // gradient keeps its start rows, since the gradient call never ran.
  std::optional<std::string> stop;
  // The stop's source line is compared too, so both evaluations must stop at the same check and
  // not merely with the same text.
  unsigned stop_line = 0;
};

// Calls energy first and the gradient only if the energy returned, on a gradient moved in from
// start. A FatalStop from either call is caught and recorded instead of ending the test, so two
// evaluations can still be compared when they stop.
Outcome run(const std::function<double()>& energy, const std::function<void(Gradient&)>& gradient,
            Gradient start) {
  Outcome out;
  out.gradient = std::move(start);
  try {
    out.energy = energy();
    gradient(out.gradient);
  } catch (const platform::FatalStop& stop) {
    out.stop = stop.message();
    out.stop_line = stop.location().line();
  }
  return out;
}

// std::visit hands back whichever alternative the Term variant holds, bound as its EnergyTerm
// base, so the caller reaches that term's own energy and add_gradient rather than anything
// TermList does.
const EnergyTerm& as_term(const Term& term) {
  return std::visit([](const auto& t) -> const EnergyTerm& { return t; }, term);
}

// Adds each term's gradient in list order, every term as a record through the interface.
void walk_gradient(const TermList& list, const Coordinates& coordinates, Gradient& g) {
  for (std::size_t n = 0; n < list.size(); ++n) as_term(list[n]).add_gradient(coordinates, g);
}

// The list as the plain walk over its terms evaluates it, each through the interface.
Outcome plain(const TermList& list, const Coordinates& coordinates, Gradient start) {
  return run(
      [&] {
        double total = 0.0;
        // Adds in list order, one term at a time; this summation order fixes the rounding that
        // TermList::energy must reproduce bit for bit.
        for (std::size_t n = 0; n < list.size(); ++n) {
          total = total + as_term(list[n]).energy(coordinates);
        }
        return total;
      },
      [&](Gradient& g) { walk_gradient(list, coordinates, g); }, std::move(start));
}

// TermList's own evaluation, the one under test.
Outcome by_runs(const TermList& list, const Coordinates& coordinates, Gradient start) {
  return run([&] { return list.energy(coordinates); },
             [&](Gradient& g) { list.add_gradient(coordinates, g); }, std::move(start));
}

// Comparing bits makes +0.0 against -0.0, or a last-bit rounding difference, fail, while bits_of
// lets any two NaNs match.
void expect_same(const Outcome& runs, const Outcome& walk, const std::string& what) {
  EXPECT_EQ(runs.stop, walk.stop) << what;
  EXPECT_EQ(runs.stop_line, walk.stop_line) << what;
  EXPECT_EQ(bits_of(runs.energy), bits_of(walk.energy)) << what;
  EXPECT_EQ(bits_of(runs.gradient), bits_of(walk.gradient)) << what;
}

// Pairs (i, j), i above j, in the order of the non-bonded pair list.
std::vector<Pair> all_pairs(Index atoms) {
  // For 3 atoms this gives (1,0), (2,0), (2,1); there are atoms·(atoms−1)/2 pairs in all, so 36
  // for 9 atoms and 45 for 10.
  std::vector<Pair> pairs;
  for (Index i = 0; i < atoms; ++i) {
    for (Index j = 0; j < i; ++j) pairs.push_back(Pair{i, j});
  }
  return pairs;
}

// Positions depend on the row number alone, so every run sees the same geometry; row 0 is (0, 0,
// 2.1) and row 1 about (1.4, 0.757, 0.561).
Coordinates scattered(std::size_t atoms) {
  Coordinates out;
  for (std::size_t n = 0; n < atoms; ++n) {
    const double t = static_cast<double>(n);
    out.push_back({1.7 * t - 0.3 * t * t, 0.9 * std::sin(t) * t, 2.1 * std::cos(1.3 * t)});
  }
  return out;
}

struct Case {
  const char* what;
  Coordinates coordinates;
  std::function<void(TermList&)> build;
  std::size_t gradient_rows;  // 0: one per coordinate row
};

std::vector<Case> cases() {
  // Atom 5 is put on atom 2, and atoms 6 and 7 both on the origin with opposite signed zeros, so
  // some pairs are at zero distance.
  Coordinates coincident = scattered(8);
  coincident[5] = coincident[2];
  coincident[6] = {-0.0, 0.0, -0.0};
  coincident[7] = {0.0, -0.0, 0.0};
  Coordinates unbounded = scattered(6);
  unbounded[1] = {Inf, 0.0, 1.0};
  unbounded[4] = {NaN, 2.0, -Inf};

  // Each term takes its parameters from its own atoms, so no two positions are interchangeable;
  // pair (3, 1) gets 1.3 and 0.1.
  const auto lj_over = [](std::vector<Pair> pairs) {
    return [pairs](TermList& list) {
      for (const Pair& p : pairs) {
        list.push(LennardJones(p.i, p.j, 1.0 + 0.1 * static_cast<double>(p.i),
                               0.05 * static_cast<double>(p.j + 1)));
      }
    };
  };
  return {
      {"odd number of pairs sharing their first atoms", scattered(10), lj_over(all_pairs(10)), 0},
      {"an even number of pairs", scattered(9), lj_over(all_pairs(9)), 0},
      {"a single term", scattered(3), lj_over({{2, 1}}), 0},
      // Second atoms that are the held first atom, a term on one atom, first atoms that return.
      {"second atom equal to the row kept aside", scattered(7),
       lj_over({{5, 1}, {5, 5}, {3, 5}, {5, 3}, {5, 2}, {1, 5}, {5, 1}, {6, 6}, {6, 0}, {0, 6}}),
       0},
      {"coincident atoms", coincident, lj_over(all_pairs(8)), 0},
      // u_x is +0, so -u_x would be -0; row 0 starts at -0 in x.
      {"atoms that share a coordinate",
       {{1.0, 0.0, 0.0}, {1.0, 2.0, 0.0}},
       lj_over({{1, 0}, {1, 0}}),
       0},
      {"infinite and NaN coordinates", unbounded, lj_over(all_pairs(6)), 0},
      {"repulsions with mixed exponents", coincident,
       [](TermList& list) {
         // The 28 pairs of eight atoms cycle through these 13 exponents, zero and negatives among
         // them, while the coefficient cycles through 10, 9, 8 and 7.
         const int exponents[] = {2, 2, 3, -2, 0, 2, -1, 5, 2, 2, 4, -3, 1};
         std::size_t n = 0;
         for (const Pair& p : all_pairs(8)) {
           list.push(Repulsion(p.i, p.j, 10.0 - static_cast<double>(n % 4),
                               exponents[n % std::size(exponents)]));
           ++n;
         }
       },
       0},
      {"types interleaved, so runs of every length", scattered(6),
       [](TermList& list) {
         std::size_t n = 0;
         for (const Pair& p : all_pairs(6)) {
           // Bonds on every fifth pair and repulsions on every third break the Lennard-Jones terms
           // into runs of varied length. Pair 0 pushes a bond, a repulsion and a Lennard-Jones
           // term; pairs 1 and 2 push one Lennard-Jones term each.
           if (n % 5 == 0) list.push(HarmonicBond(p.i, p.j, 1.1, 700.0));
           if (n % 3 == 0) list.push(Repulsion(p.i, p.j, 10.0, 2));
           list.push(LennardJones(p.i, p.j, 3.0, 0.2));
           ++n;
         }
       },
       0},
      {"more gradient rows than coordinates", scattered(5), lj_over(all_pairs(5)), 7},
      {"blocks between other terms", coincident,
       [](TermList& list) {
         // Partners listed for an atom are left out of the block's pairs, as the creation-order
         // test shows for NonBondedPairs(4, {{}, {}, {1}}).
         const std::vector<std::vector<Index>> partners = {{1, 3}, {0}, {},  {0, 7},
                                                           {},     {6}, {5}, {3}};
         const NonBondedPairs pairs(8, partners);
         list.push(HarmonicBond(1, 0, 1.1, 700.0));
         // The eight atoms use three kinds. The nine parameter entries form a symmetric
         // three-by-three table, so entries 1 and 3 are both {2.5, 0.1}.
         list.push(LennardJonesBlock(pairs, {0, 1, 0, 2, 1, 1, 0, 2}, 3,
                                     {{3.0, 0.2},
                                      {2.5, 0.1},
                                      {3.5, 0.3},
                                      {2.5, 0.1},
                                      {2.0, 0.05},
                                      {2.9, 0.15},
                                      {3.5, 0.3},
                                      {2.9, 0.15},
                                      {4.0, 0.4}}));
         list.push(HarmonicBond(3, 0, 1.3, 500.0));
         list.push(RepulsionBlock(pairs, 10.0, 2));
         // A negative coefficient and a negative exponent, over the same pairs as the positive
         // block before it.
         list.push(RepulsionBlock(pairs, -3.0, -3));
         list.push(LennardJones(7, 2, 3.0, 0.2));
       },
       0},
      {"a block over unbounded coordinates", unbounded,
       [](TermList& list) {
         // With no partners the blocks cover all 15 pairs of six atoms, each pair reaching the Inf
         // and NaN rows; the repulsion exponent is 0.
         list.push(LennardJonesBlock(NonBondedPairs(6, {}), std::vector<std::uint32_t>(6, 0), 1,
                                     {{3.0, 0.2}}));
         list.push(RepulsionBlock(NonBondedPairs(6, {}), 10.0, 0));
       },
       0},
  };
}

// The preloaded start holds signed zeros and nonzero values, so a row that was overwritten rather
// than added to shows up.
TEST(TermList, RunsEvaluateExactlyAsThePlainWalk) {
  for (const Case& c : cases()) {
    TermList list;
    c.build(list);
    // A gradient_rows of 0 means one row per coordinate; 7 rows over 5 atoms leaves two rows that
    // no term touches.
    const std::size_t rows = c.gradient_rows == 0 ? c.coordinates.size() : c.gradient_rows;
    expect_same(by_runs(list, c.coordinates, preloaded(rows)),
                plain(list, c.coordinates, preloaded(rows)), c.what);
    // Also from a zeroed gradient, as the force fields call it.
    expect_same(by_runs(list, c.coordinates, Gradient(rows, Vec3{0.0, 0.0, 0.0})),
                plain(list, c.coordinates, Gradient(rows, Vec3{0.0, 0.0, 0.0})), c.what);
  }
}

// An index out of range stops at the same term, with the same message and source line, and
// leaves the gradient as the plain walk leaves it (additions kept aside are written first).
TEST(TermList, OutOfRangeIndexStopsWhereThePlainWalkStops) {
  struct Bad {
    const char* what;
    std::size_t position;  // of the bad term in the list
    Pair pair;
    std::size_t coordinate_rows;
    std::size_t gradient_rows;
  };
  // all_pairs(9) holds 36 pairs, so position 6 replaces (4, 0), and indices of 9 or more are past
  // the 9 rows. The last case reads atom 7, which is inside the coordinates but past the 7
  // gradient rows, so only the gradient call stops.
  const Bad bad[] = {
      {"first of a pair of terms, first atom", 6, {9, 0}, 9, 9},
      {"second of a pair of terms, second atom", 7, {3, 12}, 9, 9},
      {"first of a pair of terms, second atom", 8, {4, 10}, 9, 9},
      {"last, unpaired term", 36, {9, 2}, 9, 9},
      {"inside the coordinates, beyond the gradient", 5, {7, 1}, 9, 7},
  };
  for (const Bad& b : bad) {
    // Each bad pair is tried in a list of Lennard-Jones terms and in a list of repulsions.
    for (const bool repulsion : {false, true}) {
      TermList list;
      std::vector<Pair> pairs = all_pairs(9);
      // Growing to 37 adds one value-initialised pair after the 36, making the count odd; every
      // case then overwrites one position.
      pairs.resize(37);
      pairs[b.position] = b.pair;
      for (const Pair& p : pairs) {
        if (repulsion) {
          list.push(Repulsion(p.i, p.j, 10.0, 2));
        } else {
          list.push(LennardJones(p.i, p.j, 3.0, 0.2));
        }
      }
      const Coordinates coordinates = scattered(b.coordinate_rows);
      const Outcome runs = by_runs(list, coordinates, preloaded(b.gradient_rows));
      ASSERT_TRUE(runs.stop.has_value()) << b.what;
      // rfind from position 0 returning 0 means the message begins with that text.
      EXPECT_EQ(runs.stop->rfind("index out of bounds", 0), 0u) << *runs.stop;
      expect_same(runs, plain(list, coordinates, preloaded(b.gradient_rows)), b.what);

      // The gradient alone, past a valid energy call.
      Gradient from_runs = preloaded(b.gradient_rows);
      Gradient from_walk = preloaded(b.gradient_rows);
      EXPECT_FATAL(list.add_gradient(coordinates, from_runs),
                   ::testing::StartsWith("index out of bounds"));
      EXPECT_FATAL(walk_gradient(list, coordinates, from_walk),
                   ::testing::StartsWith("index out of bounds"));
      EXPECT_EQ(bits_of(from_runs), bits_of(from_walk)) << b.what;
    }
  }
}

// A block over more atoms than the coordinates or the gradient have rows stops where the walk
// over its terms stops, with the same message and source line, and leaves the same gradient.
TEST(TermList, BlockBeyondTheRowsStopsWhereThePlainWalkStops) {
  // Pairs 1–0 and 4–2 are left out, and the rest of the 36 pairs of nine atoms stay. Each shape
  // has fewer than nine coordinate or gradient rows; with none at all, even the bond before the
  // block is out of range.
  const NonBondedPairs pairs(9, {{}, {0}, {}, {}, {2}});
  const struct {
    std::size_t coordinate_rows;
    std::size_t gradient_rows;
  } shapes[] = {{6, 9}, {9, 6}, {0, 0}};
  for (const auto& shape : shapes) {
    for (const bool repulsion : {false, true}) {
      TermList list;
      list.push(HarmonicBond(1, 0, 1.0, 100.0));
      if (repulsion) {
        list.push(RepulsionBlock(pairs, 10.0, 2));
      } else {
        list.push(LennardJonesBlock(pairs, std::vector<std::uint32_t>(9, 0), 1, {{3.0, 0.2}}));
      }
      const Coordinates coordinates = scattered(shape.coordinate_rows);
      const Outcome runs = by_runs(list, coordinates, preloaded(shape.gradient_rows));
      ASSERT_TRUE(runs.stop.has_value());
      EXPECT_EQ(runs.stop->rfind("index out of bounds", 0), 0u) << *runs.stop;
      // The stop message doubles as the trace text.
      expect_same(runs, plain(list, coordinates, preloaded(shape.gradient_rows)), *runs.stop);
    }
  }
}

TEST(TermList, TermsComeBackInCreationOrder) {
  TermList list;
  // Room is reserved for three Lennard-Jones terms only; every push after it must still land in
  // order.
  list.reserve<LennardJones>(3);
  for (Index n = 0; n < 3; ++n) list.push(LennardJones(n + 1, 0, 1.0, 1.0));
  for (Index n = 0; n < 2; ++n) list.push(Repulsion(n + 1, 0, 10.0, 2));
  // Beyond the reserved room the list goes on growing, and keeps every term.
  for (Index n = 0; n < 5000; ++n) list.push(HarmonicBond(n, n + 1, 1.0, 2.0));
  list.push(RepulsionBlock(NonBondedPairs(4, {{}, {}, {1}}), 7.0, 3));
  list.push(RepulsionBlock(NonBondedPairs(2, {{1}, {0}}), 7.0, 3));  // no pairs: no terms
  for (Index n = 0; n < 10; ++n) list.push(HarmonicBond(n, n + 2, 1.0, 2.0));
  // 3 Lennard-Jones terms, 2 repulsions, 5000 bonds, 5 block terms, 0 from the empty block and 10
  // bonds make 5020. The bond pushed with n = 4999 sits at 5 + 4999 = 5004.
  ASSERT_EQ(list.size(), 5020u);
  EXPECT_EQ(std::get<LennardJones>(list[2]).i, 3u);
  EXPECT_EQ(std::get<Repulsion>(list[4]).i, 2u);
  EXPECT_EQ(std::get<HarmonicBond>(list[5]).j, 1u);
  EXPECT_EQ(std::get<HarmonicBond>(list[5004]).i, 4999u);
  // The block's pairs (1,0) (2,0) (3,0) (3,1) (3,2), with (2,1) bonded.
  const std::pair<Index, Index> block[] = {{1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}};
  // The block's repulsions follow the 5000 bonds at positions 5005 to 5009 and carry the block's c
  // and n.
  for (std::size_t n = 0; n < 5; ++n) {
    const Repulsion r = std::get<Repulsion>(list[5005 + n]);
    EXPECT_EQ(std::make_pair(r.i, r.j), block[n]);
    EXPECT_EQ(r.c, 7.0);
    EXPECT_EQ(r.n, 3);
  }
  // The last bond, n = 9, has j = 9 + 2 = 11.
  EXPECT_EQ(std::get<HarmonicBond>(list[5019]).j, 11u);
  // One past the end stops with a message naming both the length and the index.
  EXPECT_FATAL(list[5020], "index out of bounds: the len is 5020 but the index is 5020");

  // A moved list is the same list.
  TermList moved = std::move(list);
  ASSERT_EQ(moved.size(), 5020u);
  EXPECT_EQ(std::get<HarmonicBond>(moved[5019]).j, 11u);
}

TEST(TermList, RoomBeyondTheMemoryFailsCleanly) {
  TermList list;
  list.push(LennardJones(1, 0, 1.0, 1.0));
  // A request this large throws std::bad_alloc rather than stopping.
  EXPECT_THROW(list.reserve<LennardJones>(std::numeric_limits<std::size_t>::max() / 4),
               std::bad_alloc);
  // The list is left as it was.
  ASSERT_EQ(list.size(), 1u);
  const Coordinates coordinates{{0.0, 0.0, 0.0}, {2.0, 0.0, 0.0}};
  // The list still evaluates its one term exactly as the term alone does.
  EXPECT_EQ(list.energy(coordinates), std::get<LennardJones>(list[0]).energy(coordinates));
  list.push(LennardJones(1, 0, 2.0, 1.0));
  EXPECT_EQ(list.size(), 2u);
}

}  // namespace
}  // namespace varnu::ff

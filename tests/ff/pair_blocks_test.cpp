/*
 * Checks that the Lennard-Jones and repulsion pair blocks give, at every power-of-two loop width
 * up to widest_pair_loop(), the same bits of energy and gradient as summing their terms one at a
 * time. Each block is built from NonBondedPairs, and its energy_with and add_gradient_with calls
 * take a starting energy and a preloaded gradient, so the order of accumulation is part of what is
 * compared. Further tests pin the precomputed columns and their byte bound, the fatal checks on
 * kinds and table at construction, that surplus kinds and table entries are never read, and the
 * pair and parameters each term carries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ff/nonbonded.hpp"
#include "ff/term_testing.hpp"
#include "pairs.hpp"
#include "support.hpp"

namespace varnu::ff {
namespace {

using testing::bits_of;
using testing::preloaded;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A molecule-like shape: atoms, each bonded to a few neighbours, so that the rows of pairs break
// into runs of every length around the bonded partners.
struct Shape {
  // Number of atoms; partners and coordinates each hold one entry per atom.
  std::size_t atoms;
  // Bonded partners of each atom, which NonBondedPairs leaves out of the pair rows.
  std::vector<std::vector<Index>> partners;
  Coordinates coordinates;
};

std::vector<Shape> shapes() {
  // A fixed seed makes every run build the same shapes.
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> place(-4.0, 4.0);
  std::vector<Shape> out;
  for (const std::size_t atoms : {2, 3, 5, 9, 17, 40}) {
    Shape s{atoms, std::vector<std::vector<Index>>(atoms), {}};
    // Each atom from 1 on is bonded to one of the up to three atoms just before it: for a = 1 the
    // modulus is 1 so b is always 0, and for a = 5 b is 4, 3 or 2, which gives a tree.
    for (Index a = 1; a < atoms; ++a) {
      // A chain with some branches, as bonds in molecules mostly join nearby indices.
      const Index b = a - 1 - rng() % std::min<Index>(a, 3);
      // Both ends record the bond, so the adjacency is symmetric.
      s.partners[a].push_back(b);
      s.partners[b].push_back(a);
    }
    for (std::size_t a = 0; a < atoms; ++a)
      s.coordinates.push_back({place(rng), place(rng), place(rng)});
    out.push_back(s);
  }
  // Coincident atoms, signed zeros, infinities and NaN among the positions.
  Shape odd{10, std::vector<std::vector<Index>>(10), {}};
  odd.partners[4] = {3};
  // Atoms spread along a line by index, for example atom 4 at (2, 1, -1), before the overrides
  // below.
  for (std::size_t a = 0; a < 10; ++a) odd.coordinates.push_back({0.5 * a, 1.0, -0.25 * a});
  // Atom 6 on atom 1 gives a pair at zero distance.
  odd.coordinates[6] = odd.coordinates[1];
  odd.coordinates[2] = {-0.0, 0.0, -0.0};
  odd.coordinates[7] = {0.0, -0.0, 0.0};
  odd.coordinates[8] = {Inf, 0.0, 1.0};
  odd.coordinates[9] = {NaN, 2.0, -Inf};
  out.push_back(odd);
  return out;
}

// Builds the reference by walking term(n) in index order from a starting energy of 0.5 and a
// preloaded gradient, then requires each width to reproduce it bit for bit. Floating-point
// addition is not associative, so a block that summed in another order would fail here.
template <class Block>
void expect_block_as_its_terms(const Block& block, const Shape& shape, const std::string& what) {
  // The walk over the terms, each through its own functions.
  double walk_energy = 0.5;
  Gradient walk_gradient = preloaded(shape.atoms);
  for (std::size_t n = 0; n < block.size(); ++n) {
    walk_energy = walk_energy + block.term(n).energy(shape.coordinates);
    block.term(n).add_gradient(shape.coordinates, walk_gradient);
  }
  // Widths 1, 2, 4 and so on, each up to widest_pair_loop().
  for (std::size_t width = 1; width <= widest_pair_loop(); width *= 2) {
    const std::string label = what + ", width " + std::to_string(width);
    // Comparing bits makes NaN results comparable and tells -0 from +0.
    EXPECT_EQ(bits_of(block.energy_with(width, shape.coordinates, 0.5)), bits_of(walk_energy))
        << label;
    // A fresh preloaded gradient per width shows that the block adds to the rows rather than
    // overwriting them.
    Gradient gradient = preloaded(shape.atoms);
    block.add_gradient_with(width, shape.coordinates, gradient);
    EXPECT_EQ(bits_of(gradient), bits_of(walk_gradient)) << label;
  }
}

TEST(PairBlocks, EveryLoopWidthGivesTheBitsOfTheTermsOneByOne) {
  for (const Shape& shape : shapes()) {
    const NonBondedPairs pairs(shape.atoms, shape.partners);
    const std::string what = std::to_string(shape.atoms) + " atoms";
    // Three kinds, the table deliberately not symmetric, so that a swapped look-up shows.
    std::vector<std::uint32_t> kinds;
    // Kind a·7 mod 3, so atoms 0 to 3 get kinds 0, 1, 2, 0.
    for (std::size_t a = 0; a < shape.atoms; ++a)
      kinds.push_back(static_cast<std::uint32_t>(a * 7 % 3));
    std::vector<LennardJonesBlock::Parameters> table;
    // Nine entries for the 3 × 3 kind pairs, all different; for example k = 4 gives x = 3.5 and d
    // = 0.09.
    for (int k = 0; k < 9; ++k) table.push_back({2.5 + 0.25 * k, 0.05 + 0.01 * k});
    const LennardJonesBlock columns(pairs, kinds, 3, table);
    ASSERT_TRUE(columns.has_columns());
    expect_block_as_its_terms(columns, shape, what + ", LJ from columns");
    // A column bound of 0 bytes makes the block look up the table for each pair.
    const LennardJonesBlock gathers(pairs, kinds, 3, table, 0);
    ASSERT_FALSE(gathers.has_columns());
    expect_block_as_its_terms(gathers, shape, what + ", LJ from the table");
    // Positive, zero and negative exponents, odd and even, each with c = 10.
    for (const std::int32_t n : {2, 1, 0, -1, -2, 5, -3}) {
      expect_block_as_its_terms(RepulsionBlock(pairs, 10.0, n), shape,
                                what + ", repulsion n = " + std::to_string(n));
    }
  }
}

TEST(PairBlocks, ColumnsAreMadeUpToTheirBound) {
  // Five atoms and no bonds, so every pair is present.
  const NonBondedPairs pairs(5, {});
  const std::vector<std::uint32_t> kinds{2, 0, 1, 0, 2};
  std::vector<LennardJonesBlock::Parameters> table;
  for (int k = 0; k < 9; ++k) table.push_back({1.0 + k, 0.1 * k});
  const LennardJonesBlock block(pairs, kinds, 3, table);
  ASSERT_TRUE(block.has_columns());
  // Kind 1's column: x, d, 12x⁶ and 12x¹² of a first atom of kind 1 with each second atom.
  const auto& c = block.columns();
  // The stride of each column row is the atom count.
  const std::size_t stride = 5;
  // 3 kinds × 4 rows × 5 atoms = 60 doubles.
  ASSERT_EQ(c.size(), 3 * 4 * stride);
  for (std::size_t j = 0; j < 5; ++j) {
    // Kind 1's table row starts at entry 3, and the second atom's kind picks the entry: atom 0 is
    // of kind 2, so it reads table[5], whose x is 6.
    const double x = table[3 + kinds[j]].x;
    // x⁶ is formed with the same grouping as the expected column values, so exact equality holds.
    const double x6 = (x * x) * (x * x) * (x * x);
    // Kind 1's column begins after kind 0's four rows of stride doubles.
    const double* column = c.data() + 4 * stride;
    EXPECT_EQ(column[j], x) << j;
    EXPECT_EQ(column[stride + j], table[3 + kinds[j]].d) << j;
    EXPECT_EQ(column[2 * stride + j], 12.0 * x6) << j;
    EXPECT_EQ(column[3 * stride + j], 12.0 * (x6 * x6)) << j;
  }
  // The bound is on the columns' bytes.
  const std::size_t bytes = c.size() * sizeof(double);
  // The bound includes equality: 60 × 8 = 480 bytes still gets columns, and 479 does not.
  EXPECT_TRUE(LennardJonesBlock(pairs, kinds, 3, table, bytes).has_columns());
  EXPECT_FALSE(LennardJonesBlock(pairs, kinds, 3, table, bytes - 1).has_columns());
}

TEST(PairBlocks, KindsAndTableThatDoNotFitStopWhereTheBlockIsMade) {
  // Atoms 0..4, 3 bonded to 1.
  const NonBondedPairs pairs(5, {{}, {3}, {}, {1}, {}});
  // Each case's kinds, kind count and table size, and the fatal message it must produce.
  const struct {
    std::vector<std::uint32_t> kinds;
    std::size_t kind_count;
    std::size_t table_size;
    std::string message;
  } cases[] = {
      {{0, 1, 3, 0, 2}, 3, 9, "Lennard-Jones block: atom 2 is of kind 3, but there are 3 kinds"},
      {{0, 1, 2, 0, std::numeric_limits<std::uint32_t>::max()},
       3,
       9,
       "Lennard-Jones block: atom 4 is of kind 4294967295, but there are 3 kinds"},
      {{0, 0, 0, 0, 0}, 0, 0, "Lennard-Jones block: atom 0 is of kind 0, but there are 0 kinds"},
      {{0, 1},
       3,
       9,
       "Lennard-Jones block: atom 2 has no kind (kinds are given for 2 of the 5 atoms)"},
      {{}, 1, 1, "Lennard-Jones block: atom 0 has no kind (kinds are given for 0 of the 5 atoms)"},
      {{0, 1, 2, 0, 2},
       3,
       8,
       "Lennard-Jones block: the table for 3 kinds has 8 entries, not 3 × 3"},
  };
  for (const auto& c : cases) {
    // The entries are all alike; only the table's length matters here.
    const std::vector<LennardJonesBlock::Parameters> table(c.table_size, {3.0, 0.2});
    // With columns and without: the loops on the table would read out of range too.
    for (const std::size_t bytes : {LennardJonesBlock::COLUMN_BYTES, std::size_t{0}}) {
      EXPECT_FATAL(LennardJonesBlock(pairs, c.kinds, c.kind_count, table, bytes), c.message)
          << "column bytes " << bytes;
    }
  }
  // No atoms, nothing to fit.
  EXPECT_EQ(LennardJonesBlock(NonBondedPairs(), {}, 0, {}).size(), 0u);
}

TEST(PairBlocks, KindsPastTheAtomsAndEntriesPastTheTableAreNotRead) {
  // The 17-atom shape.
  const Shape shape = shapes()[4];
  const NonBondedPairs pairs(shape.atoms, shape.partners);
  std::vector<std::uint32_t> kinds;
  for (std::size_t a = 0; a < shape.atoms; ++a) kinds.push_back(static_cast<std::uint32_t>(a % 2));
  const std::vector<LennardJonesBlock::Parameters> table{
      {2.5, 0.1}, {3.0, 0.2}, {3.5, 0.3}, {4.0, 0.4}};
  std::vector<std::uint32_t> more_kinds = kinds;
  // Kinds for atoms past the end, one of them past the kind count, which would be fatal if it were
  // read.
  more_kinds.insert(more_kinds.end(), {7, 1});
  std::vector<LennardJonesBlock::Parameters> more_table = table;
  // NaN entries past the 2 × 2 table, which would turn the results into NaN if any were read.
  more_table.insert(more_table.end(), 5, {NaN, NaN});
  for (const std::size_t bytes : {LennardJonesBlock::COLUMN_BYTES, std::size_t{0}}) {
    const LennardJonesBlock exact(pairs, kinds, 2, table, bytes);
    const LennardJonesBlock more(pairs, more_kinds, 2, more_table, bytes);
    // The block with surplus input still takes columns only when the bound allows them.
    ASSERT_EQ(more.has_columns(), bytes != 0);
    for (std::size_t width = 1; width <= widest_pair_loop(); width *= 2) {
      const std::string label =
          "column bytes " + std::to_string(bytes) + ", width " + std::to_string(width);
      // Results must match the exact-fit block bit for bit at every width.
      EXPECT_EQ(bits_of(more.energy_with(width, shape.coordinates, 0.5)),
                bits_of(exact.energy_with(width, shape.coordinates, 0.5)))
          << label;
      Gradient gradient = preloaded(shape.atoms);
      Gradient expected = preloaded(shape.atoms);
      more.add_gradient_with(width, shape.coordinates, gradient);
      exact.add_gradient_with(width, shape.coordinates, expected);
      EXPECT_EQ(bits_of(gradient), bits_of(expected)) << label;
    }
  }
}

TEST(PairBlocks, TermsCarryTheirPairAndTheirKindsParameters) {
  // Atoms 0..4, 3 bonded to 1: pairs (1,0) (2,0) (2,1) (3,0) (3,2) (4,0) (4,1) (4,2) (4,3).
  const NonBondedPairs pairs(5, {{}, {3}, {}, {1}, {}});
  // Two kinds and a 2 × 2 table; atoms 0 and 3 are of kind 1.
  const LennardJonesBlock block(pairs, {1, 0, 0, 1, 0}, 2,
                                {{1.0, 0.1}, {2.0, 0.2}, {3.0, 0.3}, {4.0, 0.4}});
  ASSERT_EQ(block.size(), 9u);
  // Atom 3 is of kind 1 and atom 2 of kind 0, so it reads entry 1 × 2 + 0 = 2, which is {3.0,
  // 0.3}.
  const LennardJones t = block.term(4);  // (3, 2): first atom of kind 1, second of kind 0
  EXPECT_EQ(t.i, 3u);
  EXPECT_EQ(t.j, 2u);
  EXPECT_EQ(t.x, 3.0);
  EXPECT_EQ(t.d, 0.3);
  // Atom 2 is of kind 0 and atom 0 of kind 1, so it reads entry 0 × 2 + 1 = 1: the first atom's
  // kind picks the row.
  const LennardJones u = block.term(1);  // (2, 0): kinds 0 and 1
  EXPECT_EQ(u.x, 2.0);
  EXPECT_EQ(u.d, 0.2);
  // Term 8 is the last pair, (4, 3).
  const Repulsion r = RepulsionBlock(pairs, 10.0, 2).term(8);
  EXPECT_EQ(r.i, 4u);
  EXPECT_EQ(r.j, 3u);
  EXPECT_EQ(r.c, 10.0);
  EXPECT_EQ(r.n, 2);
}

}  // namespace
}  // namespace varnu::ff

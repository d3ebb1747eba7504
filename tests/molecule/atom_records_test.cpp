/*
 * Tests the atom records Molecule::atoms builds from atomic numbers, coordinates, bonds and
 * charge: index, number, position, neighbours ordered as a walk over the bond set, and residual
 * valence adjusted by the charge. It also checks the empty molecule, the stop on too few
 * coordinates and how often cerium's group look-up logs.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "molecule.hpp"
#include "support.hpp"

namespace varnu {
namespace {

using connectivity::BondedPair;
using connectivity::BondOrder;

// The order is set after make, so any normalising make does to the pair is kept.
BondedPair bond(Index i, Index j, BondOrder order = BondOrder::Single) {
  BondedPair b = BondedPair::make(i, j);
  b.order = order;
  return b;
}

// Atom i sits at (i, 0.5·i, -1), so each record's position also shows which atom it came from.
Molecule molecule_of(std::vector<std::uint64_t> numbers, std::vector<BondedPair> bonds = {},
                     std::int32_t charge = 0) {
  Molecule m;
  m.atomic_numbers = std::move(numbers);
  for (std::size_t i = 0; i < m.atomic_numbers.size(); ++i) {
    m.coordinates.push_back({static_cast<double>(i), 0.5 * static_cast<double>(i), -1.0});
  }
  for (const auto& b : bonds) m.bonds.insert(b);
  m.charge = charge;
  return m;
}

TEST(MoleculeAtoms, RecordsCarryIndexNumberPositionAndNeighbours) {
  Molecule m = molecule_of({6, 1, 8}, {bond(0, 1), bond(2, 0, BondOrder::Double)});
  m.coordinates.push_back({9.0, 9.0, 9.0});  // extra triples are not looked at
  const auto atoms = m.atoms();
  // Records follow the atomic numbers, so the extra fourth triple yields no record.
  ASSERT_EQ(atoms.size(), 3u);
  for (Index i = 0; i < 3; ++i) {
    EXPECT_EQ(atoms[i].index, i);
    EXPECT_EQ(atoms[i].atomic_number, m.atomic_numbers[i]);
    EXPECT_EQ(atoms[i].position, m.coordinates[i]);
    EXPECT_EQ(atoms[i].neighbours, m.neighbours(i));
  }
  auto n0 = atoms[0].neighbours;
  // Sorted first, since atom 0's neighbour order comes from the bond set, not from the order the
  // bonds were given.
  std::sort(n0.begin(), n0.end());
  EXPECT_EQ(n0, (std::vector<Index>{1, 2}));
  EXPECT_EQ(atoms[1].neighbours, (std::vector<Index>{0}));
  EXPECT_EQ(atoms[2].neighbours, (std::vector<Index>{0}));
  EXPECT_EQ(neighbour_lists(atoms),
            (std::vector<std::vector<Index>>{atoms[0].neighbours, {0}, {0}}));
}

TEST(MoleculeAtoms, NeighbourOrderFollowsTheBondSet) {
  // The one-walk build must give every atom the order of a walk over the set.
  Molecule m = molecule_of({6, 6, 6, 6, 6, 6}, {bond(0, 1), bond(0, 2), bond(3, 0), bond(0, 4),
                                                bond(5, 0), bond(1, 2), bond(2, 3), bond(4, 5)});
  // Atom 0's partners, collected in the order the bond set iterates.
  std::vector<Index> walked;
  for (const auto& b : m.bonds) {
    if (b.i == 0 || b.j == 0) walked.push_back(b.i == 0 ? b.j : b.i);
  }
  const auto atoms = m.atoms();
  EXPECT_EQ(atoms[0].neighbours, walked);
  for (Index i = 0; i < 6; ++i) EXPECT_EQ(atoms[i].neighbours, m.neighbours(i));
  // Index 7 is past the six atoms and yields no neighbours rather than a stop.
  EXPECT_TRUE(m.neighbours(7).empty());
}

TEST(MoleculeAtoms, ResidualValences) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> numbers;
    std::vector<BondedPair> bonds;
    std::int32_t charge;
    std::vector<double> expected;
  };
  // By these expectations the charge moves each atom by at most one: with a charge of 2 the carbon
  // and the next hydrogen gain one each, a bare carbon drops to 1 at charge -1, and one hydrogen
  // reaches only 2 with a budget of 5.
  const std::vector<Case> cases = {
      {"bare atoms fold above 2",
       {2, 26, 28, 30, 1, 5, 58},
       {},
       0,
       {2.0, 2.0, 2.0, 2.0, 1.0, 1.0, 0.0}},
      {"methane carbon is saturated",
       {6, 1, 1, 1, 1},
       {bond(0, 1), bond(0, 2), bond(0, 3), bond(0, 4)},
       0,
       {0.0, 0.0, 0.0, 0.0, 0.0}},
      {"carbonyl oxygen", {6, 8}, {bond(0, 1, BondOrder::Double)}, 0, {2.0, 2.0}},
      {"2.5 folds to 0.5",
       {7, 8, 6},
       {bond(0, 1, BondOrder::OneAndAHalf), bond(0, 2)},
       0,
       {0.5, 0.5, 1.0}},
      {"negative stays",
       {6, 1, 1, 1, 1, 1},
       {bond(0, 1), bond(0, 2), bond(0, 3), bond(0, 4), bond(0, 5)},
       0,
       {-1.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
      // The budget is spent on the first atoms with a non-zero value, skipping saturated ones.
      {"positive budget", {1, 1, 6, 1, 2}, {bond(0, 1)}, 2, {0.0, 0.0, 3.0, 2.0, 2.0}},
      {"negative budget", {6, 1}, {}, -1, {1.0, 1.0}},
      {"budget larger than needed", {1}, {}, 5, {2.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Molecule m = molecule_of(c.numbers, c.bonds, c.charge);
    const auto atoms = m.atoms();
    ASSERT_EQ(atoms.size(), c.expected.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      EXPECT_DOUBLE_EQ(atoms[i].residual_valence, c.expected[i]) << "atom " << i;
    }
    EXPECT_EQ(m.charge, c.charge);
  }
}

TEST(MoleculeAtoms, EmptyAndShortCoordinates) {
  Molecule empty;
  EXPECT_TRUE(empty.atoms().empty());

  Molecule m = molecule_of({6, 1, 1});
  m.coordinates.pop_back();
  // Two coordinate triples for three atoms stops the build.
  EXPECT_FATAL(m.atoms(), "N_atoms != N_coords");
}

TEST(MoleculeAtoms, CeriumLogsItsGroupRecordTwice) {
  Molecule m = molecule_of({58});
  testing::CapturingLogger logger;
  m.atoms();
  // The count pins the number of group look-ups one cerium record makes.
  EXPECT_EQ(logger.count("Lanthanides and actinides do not have a defined group. Returning 0"), 2u);
}

}  // namespace
}  // namespace varnu

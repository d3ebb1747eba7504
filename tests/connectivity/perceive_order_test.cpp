/*
 * Checks how BondedPair::perceive_order sets a bond's order from the atomic numbers and neighbour
 * counts of its two atoms. It also checks that the method stops early: after a failed group test
 * the order stays Single and nothing is logged, while a lanthanide logs only its group record. An
 * index past the atom list stops the program. Atoms come from atom_with, whose neighbour entries
 * are all 99, so the cases differ only in element and count.
 */
#include <gtest/gtest.h>

#include "atoms.hpp"
#include "connectivity/bonds.hpp"
#include "support.hpp"

namespace varnu::connectivity {
namespace {

// Only the neighbour count is chosen; every entry is the placeholder 99.
Atom atom_with(std::uint64_t z, std::size_t neighbour_count, Index index) {
  Atom a;
  a.atomic_number = z;
  a.index = index;
  a.neighbours.assign(neighbour_count, 99);
  return a;
}

TEST(PerceiveOrder, FromTheUnpairedElectronsOfBothAtoms) {
  struct Case {
    std::uint64_t za;
    std::size_t ka;
    std::uint64_t zb;
    std::size_t kb;
    BondOrder expected;
  };
  // Each row gives element and neighbour count for both atoms. The 6/1 with 1/1 row and its mirror
  // show the result is the same whichever atom comes first.
  const std::vector<Case> cases = {
      {6, 3, 6, 3, BondOrder::Double},  {6, 2, 6, 2, BondOrder::Triple},
      {6, 4, 6, 4, BondOrder::Single},  {6, 2, 8, 1, BondOrder::Triple},
      {6, 3, 8, 1, BondOrder::Double},  {6, 4, 8, 1, BondOrder::Double},
      {6, 1, 8, 1, BondOrder::Single},  {7, 1, 7, 1, BondOrder::Triple},
      {7, 3, 8, 1, BondOrder::Double},  {8, 1, 8, 1, BondOrder::Double},
      {6, 5, 6, 5, BondOrder::Single},  {14, 2, 16, 1, BondOrder::Triple},
      {6, 1, 1, 1, BondOrder::Single},  {1, 1, 6, 1, BondOrder::Single},
      {6, 2, 17, 1, BondOrder::Single}, {5, 2, 6, 2, BondOrder::Single},
  };
  for (const auto& c : cases) {
    std::vector<Atom> atoms = {atom_with(c.za, c.ka, 0), atom_with(c.zb, c.kb, 1)};
    // The indices are given in reverse atom order; make accepts either order.
    BondedPair bond = BondedPair::make(1, 0);
    bond.order = BondOrder::Quadruple;  // always reset first
    BondedPair::perceive_order(bond, atoms);
    EXPECT_EQ(bond.order, c.expected) << c.za << "/" << c.ka << " - " << c.zb << "/" << c.kb;
  }
}

TEST(PerceiveOrder, StopsBeforeLookingFurtherThanNeeded) {
  testing::CapturingLogger logger;
  // Sodium fails the group test, so no unpaired electrons are asked for (that would warn).
  std::vector<Atom> atoms = {atom_with(6, 1, 0), atom_with(11, 1, 1)};
  BondedPair bond = BondedPair::make(0, 1);
  BondedPair::perceive_order(bond, atoms);
  EXPECT_EQ(bond.order, BondOrder::Single);
  EXPECT_TRUE(logger.records.empty());

  // A lanthanide first: its group record, and the partner is never looked at.
  atoms = {atom_with(58, 1, 0), atom_with(11, 1, 1)};
  // The same bond (0, 1) is reused, so the lanthanide at index 0 is looked at first.
  BondedPair::perceive_order(bond, atoms);
  EXPECT_EQ(logger.messages(),
            std::vector<std::string>{
                "Lanthanides and actinides do not have a defined group. Returning 0"});

  // Index 5 is past a two-atom list, so perceive_order must stop with a "len is 2 but the index is
  // 5" message.
  BondedPair outside = BondedPair::make(0, 5);
  atoms = {atom_with(6, 1, 0), atom_with(6, 1, 1)};
  EXPECT_FATAL(BondedPair::perceive_order(outside, atoms),
               "index out of bounds: the len is 2 but the index is 5");
}

}  // namespace
}  // namespace varnu::connectivity

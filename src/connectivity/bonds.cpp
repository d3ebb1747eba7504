/*
 * Gives bond orders their numeric values and implements the bond record: building a pair rejects a
 * self-bond, equality and hashing ignore which atom is listed first, and the order is perceived
 * from the two atoms. perceive_order resets the order to single before deciding, so calling it
 * again gives the same result.
 */
#include "connectivity/bonds.hpp"

#include <algorithm>

#include "atoms.hpp"
#include "platform/fatal.hpp"
#include "platform/index.hpp"

namespace varnu::connectivity {

namespace {

// Atoms of groups 14 to 16, hydrogen excepted, take part in multiple bonds.
bool may_bond_multiply(const Atom& atom) {
  if (atom.atomic_number == 1) return false;
  const std::uint64_t g = atom.group();
  return g == 14 || g == 15 || g == 16;
}

}  // namespace

double value(BondOrder order) {
  switch (order) {
    case BondOrder::Single:
      return 1.0;
    case BondOrder::OneAndAHalf:
      return 1.5;
    case BondOrder::Double:
      return 2.0;
    case BondOrder::Triple:
      return 3.0;
    case BondOrder::Quadruple:
      return 4.0;
  }
  // Reached only for a value outside the enumerators, which counts as a single bond.
  return 1.0;
}

BondedPair BondedPair::make(Index i, Index j) {
  if (i == j) platform::fatal("Cannot create a bonded pair between identical atoms");
  return BondedPair{i, j, BondOrder::Single};
}

bool BondedPair::eq(const BondedPair& a, const BondedPair& b) {
  return std::min(a.i, a.j) == std::min(b.i, b.j) && std::max(a.i, a.j) == std::max(b.i, b.j);
}

void BondedPair::hash(const BondedPair& bond, platform::SipHasher13& hasher) {
  const Index lo = std::min(bond.i, bond.j);
  const Index hi = std::max(bond.i, bond.j);
  // The count 2, the lower index and the higher index are written, twice over; swapped i and j
  // hash alike, as eq requires.
  for (int twice = 0; twice < 2; ++twice) {
    hasher.write_u64(2);
    hasher.write_u64(lo);
    hasher.write_u64(hi);
  }
}

void BondedPair::perceive_order(BondedPair& bond, const std::vector<Atom>& atoms) {
  bond.order = BondOrder::Single;
  const Atom& a = platform::at(atoms, bond.i);
  if (!may_bond_multiply(a)) return;
  const Atom& b = platform::at(atoms, bond.j);
  if (!may_bond_multiply(b)) return;
  const std::int32_t unpaired_a = a.unpaired_electrons();
  const std::int32_t unpaired_b = b.unpaired_electrons();
  // The larger unpaired count decides: one gives double, two triple, any other stays single;
  // counts 2 and 1 give triple.
  const std::int32_t m = std::max(unpaired_a, unpaired_b);
  if (m == 1) {
    bond.order = BondOrder::Double;
  } else if (m == 2) {
    bond.order = BondOrder::Triple;
  }
}

}  // namespace varnu::connectivity

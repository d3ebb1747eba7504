#include "connectivity/bonds.hpp"

#include <algorithm>

#include "platform/fatal.hpp"

namespace varnu::connectivity {

double value(BondOrder order) {
  switch (order) {
    case BondOrder::Single: return 1.0;
    case BondOrder::OneAndAHalf: return 1.5;
    case BondOrder::Double: return 2.0;
    case BondOrder::Triple: return 3.0;
    case BondOrder::Quadruple: return 4.0;
  }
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
  for (int twice = 0; twice < 2; ++twice) {
    hasher.write_u64(2);
    hasher.write_u64(lo);
    hasher.write_u64(hi);
  }
}

}  // namespace varnu::connectivity

namespace varnu::connectivity {

void BondedPair::perceive_order(BondedPair&, const std::vector<Atom>&) { platform::fatal("not built yet"); }

}  // namespace varnu::connectivity

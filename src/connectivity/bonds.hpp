#pragma once
// Bond records and their orders.

#include <cstdint>
#include <vector>

#include "coordinates.hpp"
#include "platform/siphash.hpp"

namespace varnu {
struct Atom;
}

namespace varnu::connectivity {

enum class BondOrder : std::uint8_t {
  Single = 0,
  OneAndAHalf = 1,
  Double = 2,
  Triple = 3,
  Quadruple = 4,
};

// 1.0, 1.5, 2.0, 3.0 or 4.0.
double value(BondOrder order);

// A bond between two distinct atoms; identified by its two atoms alone, whatever its order.
struct BondedPair {
  Index i;
  Index j;
  BondOrder order = BondOrder::Single;

  // Stops with "Cannot create a bonded pair between identical atoms" when i equals j.
  static BondedPair make(Index i, Index j);

  // Sets the order from the records of the bond's two atoms (entries i and j of `atoms`).
  static void perceive_order(BondedPair& bond, const std::vector<Atom>& atoms);

  static bool eq(const BondedPair& a, const BondedPair& b);
  static void hash(const BondedPair& bond, platform::SipHasher13& hasher);
  friend bool operator==(const BondedPair& a, const BondedPair& b) { return eq(a, b); }
};

}  // namespace varnu::connectivity

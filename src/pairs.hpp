#pragma once
// Two atoms named by their indices, equal in either order.

#include <span>

#include "coordinates.hpp"
#include "platform/siphash.hpp"

namespace varnu {

struct Pair {
  Index i;
  Index j;

  static bool eq(const Pair& a, const Pair& b);
  static void hash(const Pair& pair, platform::SipHasher13& hasher);
  friend bool operator==(const Pair& a, const Pair& b) { return eq(a, b); }
};

// Distance between atoms i and j in ångström: sqrt((dx² + dy²) + dz²).
double distance(Index i, Index j, std::span<const Vec3> coordinates);

}  // namespace varnu

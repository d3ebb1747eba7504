#include "pairs.hpp"

#include <algorithm>
#include <cmath>

#include "platform/index.hpp"

namespace varnu {

bool Pair::eq(const Pair& a, const Pair& b) {
  return std::min(a.i, a.j) == std::min(b.i, b.j) && std::max(a.i, a.j) == std::max(b.i, b.j);
}

void Pair::hash(const Pair& pair, platform::SipHasher13& hasher) {
  hasher.write_u64(2);
  hasher.write_u64(std::min(pair.i, pair.j));
  hasher.write_u64(std::max(pair.i, pair.j));
}

double distance(Index i, Index j, std::span<const Vec3> coordinates) {
  const Vec3& a = platform::at(coordinates, i);
  const Vec3& b = platform::at(coordinates, j);
  const double dx = a[0] - b[0];
  const double dy = a[1] - b[1];
  const double dz = a[2] - b[2];
  return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

}  // namespace varnu

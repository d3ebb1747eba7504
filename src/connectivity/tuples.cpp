/*
 * Builds a canonical index form for each tuple kind; eq compares those forms and hash feeds them,
 * so both agree on which tuples name one group.
 */
#include "connectivity/tuples.hpp"

#include <algorithm>

namespace varnu::connectivity {

namespace {

template <std::size_t N>
void feed(const std::array<Index, N>& form, platform::SipHasher13& hasher) {
  hasher.write_u64(N);
  for (Index v : form) hasher.write_u64(v);
}

}  // namespace

std::array<Index, 3> Angle::canonical() const { return {std::min(i, k), j, std::max(i, k)}; }

bool Angle::eq(const Angle& a, const Angle& b) { return a.canonical() == b.canonical(); }

void Angle::hash(const Angle& angle, platform::SipHasher13& hasher) {
  feed(angle.canonical(), hasher);
}

std::array<Index, 4> Dihedral::canonical() const {
  // Equal ends fall through to the reverse: {3, 1, 2, 3} becomes {3, 2, 1, 3}.
  if (i < l) return {i, j, k, l};
  return {l, k, j, i};
}

bool Dihedral::eq(const Dihedral& a, const Dihedral& b) { return a.canonical() == b.canonical(); }

void Dihedral::hash(const Dihedral& dihedral, platform::SipHasher13& hasher) {
  feed(dihedral.canonical(), hasher);
}

std::array<Index, 4> Improper::canonical() const {
  std::array<Index, 3> rest{j, k, l};
  // Only the three outer atoms are sorted and the centre stays first: {5, 9, 2, 7} becomes {5, 2,
  // 7, 9}.
  std::sort(rest.begin(), rest.end());
  return {i, rest[0], rest[1], rest[2]};
}

bool Improper::eq(const Improper& a, const Improper& b) { return a.canonical() == b.canonical(); }

void Improper::hash(const Improper& improper, platform::SipHasher13& hasher) {
  feed(improper.canonical(), hasher);
}

}  // namespace varnu::connectivity

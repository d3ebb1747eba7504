#pragma once
// Index tuples that name bonded groups of atoms; each compares and hashes through a canonical
// form so that a set holds each geometric group once.

#include <array>

#include "coordinates.hpp"
#include "platform/siphash.hpp"

namespace varnu::connectivity {

// The angle i-j-k, j the centre; equal with the two ends swapped.
struct Angle {
  Index i;
  Index j;
  Index k;

  std::array<Index, 3> canonical() const;
  static bool eq(const Angle& a, const Angle& b);
  static void hash(const Angle& angle, platform::SipHasher13& hasher);
  friend bool operator==(const Angle& a, const Angle& b) { return eq(a, b); }
};

// The chain i-j-k-l with the central bond j-k; equal to its reverse when the ends differ. A tuple
// whose first index is not below its last is compared and hashed reversed.
struct Dihedral {
  Index i;
  Index j;
  Index k;
  Index l;

  std::array<Index, 4> canonical() const;
  static bool eq(const Dihedral& a, const Dihedral& b);
  static void hash(const Dihedral& dihedral, platform::SipHasher13& hasher);
  friend bool operator==(const Dihedral& a, const Dihedral& b) { return eq(a, b); }
};

// A centre i and three atoms bonded to it; equal under any order of the three.
struct Improper {
  Index i;
  Index j;
  Index k;
  Index l;

  std::array<Index, 4> canonical() const;
  static bool eq(const Improper& a, const Improper& b);
  static void hash(const Improper& improper, platform::SipHasher13& hasher);
  friend bool operator==(const Improper& a, const Improper& b) { return eq(a, b); }
};

}  // namespace varnu::connectivity

#pragma once
// The molecule being optimised: atoms, coordinates and the perceived connectivity.

#include <cstdint>
#include <string_view>
#include <vector>

#include "atoms.hpp"
#include "connectivity/bonds.hpp"
#include "connectivity/tuples.hpp"
#include "coordinates.hpp"
#include "pairs.hpp"
#include "platform/keyed.hpp"

namespace varnu {

inline constexpr std::string_view MOLECULE_TARGET = "varnu::molecule";

struct Molecule {
  Coordinates coordinates;
  std::vector<std::uint64_t> atomic_numbers;
  // The four sets take their hash keys in this order when the molecule is made.
  platform::KeyedSet<connectivity::BondedPair> bonds =
      platform::make_keyed_set<connectivity::BondedPair>();
  platform::KeyedSet<connectivity::Angle> angles = platform::make_keyed_set<connectivity::Angle>();
  platform::KeyedSet<connectivity::Dihedral> dihedrals =
      platform::make_keyed_set<connectivity::Dihedral>();
  platform::KeyedSet<connectivity::Improper> impropers =
      platform::make_keyed_set<connectivity::Improper>();
  NonBondedPairs non_bonded_pairs;  // higher index first
  std::int32_t charge = 0;

  // Reads an xyz file and perceives bonds, bond orders, angles, dihedrals, impropers and
  // non-bonded pairs. Stops the program when no molecule can be built.
  static Molecule from_xyz_file(std::string_view path);

  // A fresh list of atom records in index order, with neighbours and residual valences.
  std::vector<Atom> atoms() const;

  // The indices bonded to atom i, in the bond set's iteration order.
  std::vector<Index> neighbours(Index i) const;

  // Whether the angle i-j-k at the centre j lies within 0.1 rad of π.
  bool is_linear(Index i, Index j, Index k) const;
};

// A copy of every atom's neighbour list, in list order.
std::vector<std::vector<Index>> neighbour_lists(const std::vector<Atom>& atoms);

}  // namespace varnu

/*
 * Looks parameter rows up by name and builds a Molecule from atomic numbers, coordinates and
 * bonds, deriving its angles, impropers, dihedrals and non-bonded pairs from one neighbour list
 * filled from the bonds.
 */
#pragma once
// Fixtures of the UFF tests: rows of the parameter table by name, and hand-built molecules with
// atoms, coordinates and bonds as given and the angles, dihedrals, impropers and non-bonded pairs
// that follow from the bonds.

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "connectivity/bonds.hpp"
#include "ff/uff/atom_typing.hpp"
#include "molecule.hpp"

namespace varnu::testing {

inline const ff::uff::UffAtomType& by_name(std::string_view name) {
  const auto& table = ff::uff::UFF_ATOM_TYPES;
  // The first row with a matching name is returned; a name with no row throws instead of yielding
  // a default.
  const auto row = std::find_if(table.begin(), table.end(),
                                [&](const ff::uff::UffAtomType& t) { return t.name == name; });
  if (row == table.end()) throw std::runtime_error("no row " + std::string(name));
  return *row;
}

struct TestBond {
  Index i;
  Index j;
  // Defaults to Single, so a bare {i, j} in a bond list is a single bond.
  connectivity::BondOrder order = connectivity::BondOrder::Single;
};

inline Molecule hand_molecule(std::vector<std::uint64_t> atomic_numbers, Coordinates coordinates,
                              std::initializer_list<TestBond> bonds) {
  Molecule m;
  m.atomic_numbers = std::move(atomic_numbers);
  m.coordinates = std::move(coordinates);
  const std::size_t n = m.atomic_numbers.size();
  // Sized by the atom count, so every bond index must be below the number of atomic numbers.
  std::vector<std::vector<Index>> nb(n);
  for (const TestBond& b : bonds) {
    connectivity::BondedPair pair = connectivity::BondedPair::make(b.i, b.j);
    pair.order = b.order;
    m.bonds.insert(pair);
    nb[b.i].push_back(b.j);
    nb[b.j].push_back(b.i);
  }
  for (Index c = 0; c < n; ++c) {
    for (std::size_t x = 0; x < nb[c].size(); ++x) {
      for (std::size_t y = x + 1; y < nb[c].size(); ++y) {
        // Each unordered pair of c's neighbours gives one angle centred on c: bonds (0,1) and
        // (0,2) make nb[0] {1,2} and the angle {1,0,2}.
        m.angles.insert({nb[c][x], c, nb[c][y]});
      }
    }
    // Only atoms with exactly three neighbours get an improper, with the centre first.
    if (nb[c].size() == 3) m.impropers.insert({c, nb[c][0], nb[c][1], nb[c][2]});
  }
  for (const TestBond& b : bonds) {
    // The lower index becomes j: in the chain 0-1-2-3, the bond (2,1) gives j=1, k=2 and the
    // dihedral {0,1,2,3}.
    const Index j = b.i < b.j ? b.i : b.j;
    const Index k = b.i < b.j ? b.j : b.i;
    for (Index i : nb[j]) {
      if (i == k) continue;
      for (Index l : nb[k]) {
        if (l != j) m.dihedrals.insert({i, j, k, l});
      }
    }
  }
  m.non_bonded_pairs = NonBondedPairs(n, nb);
  return m;
}

}  // namespace varnu::testing

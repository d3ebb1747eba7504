/*
 * Answers whether a two-index list names the bond's atoms, through Pair::eq, and gives k as its
 * force constant.
 */
#include "ff/bonds.hpp"

#include "pairs.hpp"
#include "platform/index.hpp"

namespace varnu::ff {

bool HarmonicBond::same_atoms(std::vector<Index> atoms) const {
  if (atoms.size() != 2) return false;
  return Pair::eq(Pair{platform::at(atoms, 0), platform::at(atoms, 1)}, Pair{i, j});
}

double HarmonicBond::force_constant() const { return k; }

}  // namespace varnu::ff

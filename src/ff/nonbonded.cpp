#include "ff/nonbonded.hpp"

#include "pairs.hpp"
#include "platform/index.hpp"

namespace varnu::ff {

namespace {

// True exactly for a two-index list naming i and j in either order.
bool same_pair(const std::vector<Index>& atoms, Index i, Index j) {
  if (atoms.size() != 2) return false;
  return Pair::eq(Pair{platform::at(atoms, 0), platform::at(atoms, 1)}, Pair{i, j});
}

}  // namespace

bool LennardJones::same_atoms(std::vector<Index> atoms) const { return same_pair(atoms, i, j); }
double LennardJones::force_constant() const { return d; }

bool Repulsion::same_atoms(std::vector<Index> atoms) const { return same_pair(atoms, i, j); }
double Repulsion::force_constant() const { return c; }

}  // namespace varnu::ff

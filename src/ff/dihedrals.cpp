/*
 * Gives the four-atom terms their atom matching and their force constant. A torsion compares sets
 * of distinct values, so a list of any length can match it. An inversion needs exactly four
 * indices and leaves the comparison to Improper::eq.
 */
#include "ff/dihedrals.hpp"

#include <algorithm>

#include "connectivity/tuples.hpp"
#include "platform/index.hpp"

namespace varnu::ff {

bool Torsion::same_atoms(std::vector<Index> atoms) const {
  // Equality of the two sets of distinct values: length, order and repeats do not matter.
  const auto own = [this](Index v) { return v == i || v == j || v == k || v == l; };
  const auto listed = [&atoms](Index v) {
    return std::find(atoms.begin(), atoms.end(), v) != atoms.end();
  };
  // Example: for the term 1-2-3-4, {4, 3, 2, 1, 1} matches. An empty list fails on listed(i), and
  // {1, 2, 3, 5} fails on own(5).
  return std::all_of(atoms.begin(), atoms.end(), own) && listed(i) && listed(j) && listed(k) &&
         listed(l);
}
double Torsion::force_constant() const { return v; }

bool Inversion::same_atoms(std::vector<Index> atoms) const {
  // This check keeps the four reads below inside the list.
  if (atoms.size() != 4) return false;
  using connectivity::Improper;
  return Improper::eq(Improper{i, j, k, l},
                      Improper{platform::at(atoms, 0), platform::at(atoms, 1),
                               platform::at(atoms, 2), platform::at(atoms, 3)});
}
double Inversion::force_constant() const { return k_omega; }

}  // namespace varnu::ff

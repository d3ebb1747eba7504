/*
 * Gives the two angle terms their atom matching and their force constant. Both same_atoms methods
 * hand over to same_atom_set, which compares the term's three indices with the listed ones as
 * sets, so the order of the list does not matter.
 */
#include "ff/angles.hpp"

#include <algorithm>

#include "platform/index.hpp"

namespace varnu::ff {

bool PeriodicAngle::same_atoms(std::vector<Index> atoms) const {
  return same_atom_set(*this, std::move(atoms));
}
double PeriodicAngle::force_constant() const { return k_theta; }

bool FourierAngle::same_atoms(std::vector<Index> atoms) const {
  return same_atom_set(*this, std::move(atoms));
}
double FourierAngle::force_constant() const { return k_theta; }

bool same_atom_set(const AngleTerm& term, std::vector<Index> atoms) {
  // Without this check, a list such as {1, 2, 3, 1} would pass the two-way membership test below
  // for the term 1-2-3.
  if (atoms.size() != 3) return false;
  const Index i = term.i();
  const Index j = term.j();
  const Index k = term.k();
  // Two sets are equal when each contains every member of the other.
  const auto listed = [&atoms](Index v) {
    return std::find(atoms.begin(), atoms.end(), v) != atoms.end();
  };
  const auto own = [&](Index v) { return v == i || v == j || v == k; };
  // Example: for the term 1-2-3, {3, 1, 2} matches. {1, 1, 2} fails because 3 is not listed.
  return listed(i) && listed(j) && listed(k) && std::all_of(atoms.begin(), atoms.end(), own);
}

}  // namespace varnu::ff

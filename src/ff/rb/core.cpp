#include "ff/rb/core.hpp"

#include <algorithm>
#include <vector>

#include "atoms.hpp"
#include "ff/bonds.hpp"
#include "ff/nonbonded.hpp"
#include "platform/index.hpp"

namespace varnu::ff::rb {

namespace {
constexpr double BOND_FORCE_CONSTANT = 1000.0;
constexpr double REPULSION_CONSTANT = 10.0;
}  // namespace

RbForceField::RbForceField(const Molecule& molecule)
    : gradient_(molecule.atomic_numbers.size(), Vec3{0.0, 0.0, 0.0}) {
  // Every term in one allocation: a molecule too large for the memory stops here.
  terms.reserve(molecule.bonds.size() + molecule.non_bonded_pairs.size(),
                TermList::room_for<HarmonicBond>(molecule.bonds.size()) +
                    TermList::room_for<Repulsion>(molecule.non_bonded_pairs.size()));
  {
    const std::vector<Atom> atoms = molecule.atoms();
    for (const connectivity::BondedPair& bond : molecule.bonds) {
      // i before j, so a missing radius warns in that order. The bond order plays no part.
      double r_i = platform::at(atoms, bond.i).covalent_radius();
      double r_j = platform::at(atoms, bond.j).covalent_radius();
      terms.push(HarmonicBond(bond.i, bond.j, r_i + r_j, BOND_FORCE_CONSTANT));
    }
  }
  for (const Pair& pair : molecule.non_bonded_pairs) {
    terms.push(Repulsion(pair.i, pair.j, REPULSION_CONSTANT, repulsion_exponent));
  }
}

double RbForceField::energy(std::span<const Vec3> coordinates) {
  energy_ = terms.energy(coordinates);
  return energy_;
}

std::span<const Vec3> RbForceField::gradient(std::span<const Vec3> coordinates) {
  std::fill(gradient_.begin(), gradient_.end(), Vec3{0.0, 0.0, 0.0});
  terms.add_gradient(coordinates, gradient_);
  return gradient_;
}

}  // namespace varnu::ff::rb

#include "ff/rb/core.hpp"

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
    : TermForceField(molecule.atomic_numbers.size()) {
  terms.reserve<HarmonicBond>(molecule.bonds.size());
  {
    const std::vector<Atom> atoms = molecule.atoms();
    for (const connectivity::BondedPair& bond : molecule.bonds) {
      // i before j, so a missing radius warns in that order. The bond order plays no part.
      double r_i = platform::at(atoms, bond.i).covalent_radius();
      double r_j = platform::at(atoms, bond.j).covalent_radius();
      terms.push(HarmonicBond(bond.i, bond.j, r_i + r_j, BOND_FORCE_CONSTANT));
    }
  }
  terms.push(RepulsionBlock(molecule.non_bonded_pairs, REPULSION_CONSTANT, repulsion_exponent));
}

}  // namespace varnu::ff::rb

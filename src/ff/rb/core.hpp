#pragma once
// The small alternative to the Universal Force Field: a harmonic spring on every bond at the sum of
// the covalent radii, and a repulsion between every two atoms that are not bonded.

#include <cstdint>

#include "ff/term_forcefield.hpp"
#include "molecule.hpp"

namespace varnu::ff::rb {

// `terms`: all HarmonicBond terms, then a Repulsion for every non-bonded pair.
class RbForceField final : public TermForceField {
 public:
  // Builds every term from the molecule; keeps no reference to it.
  explicit RbForceField(const Molecule& molecule);

  std::int32_t repulsion_exponent = 2;
};

}  // namespace varnu::ff::rb

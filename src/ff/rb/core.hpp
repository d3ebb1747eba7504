#pragma once
// The small alternative to the Universal Force Field: a harmonic spring on every bond at the sum of
// the covalent radii, and a repulsion between every two atoms that are not bonded.

#include <cstdint>
#include <span>

#include "coordinates.hpp"
#include "ff/forcefield.hpp"
#include "ff/term_list.hpp"
#include "molecule.hpp"

namespace varnu::ff::rb {

class RbForceField final : public ForceField {
 public:
  // Builds every term from the molecule; keeps no reference to it.
  explicit RbForceField(const Molecule& molecule);

  double energy(std::span<const Vec3> coordinates) override;
  std::span<const Vec3> gradient(std::span<const Vec3> coordinates) override;

  Gradient gradient_;  // one row per atom
  TermList terms;      // all HarmonicBond terms, then all Repulsion terms
  double energy_ = 0.0;  // the last total returned by `energy`
  std::int32_t repulsion_exponent = 2;
};

}  // namespace varnu::ff::rb

#pragma once
// The force field made of a term list, which both of the program's force fields are: they
// differ only in how they build their terms.

#include <cstddef>
#include <span>

#include "coordinates.hpp"
#include "ff/forcefield.hpp"
#include "ff/term_list.hpp"

namespace varnu::ff {

class TermForceField : public ForceField {
 public:
  // total = total + energy of each term, in list order, from 0.0; kept in `energy_`.
  double energy(std::span<const Vec3> coordinates) final;
  // Zeroes the gradient, lets every term add into it in list order, and returns it.
  std::span<const Vec3> gradient(std::span<const Vec3> coordinates) final;

  Gradient gradient_;    // one row per atom
  TermList terms;        // in creation order
  double energy_ = 0.0;  // the last total returned by `energy`

 protected:
  explicit TermForceField(std::size_t atoms) : gradient_(atoms, Vec3{0.0, 0.0, 0.0}) {}
};

}  // namespace varnu::ff

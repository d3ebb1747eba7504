/*
 * Evaluates the term list: energy caches its total in energy_, and gradient zeroes every row
 * first, because the terms only add into it.
 */
#include "ff/term_forcefield.hpp"

#include <algorithm>

namespace varnu::ff {

double TermForceField::energy(std::span<const Vec3> coordinates) {
  energy_ = terms.energy(coordinates);
  return energy_;
}

std::span<const Vec3> TermForceField::gradient(std::span<const Vec3> coordinates) {
  std::fill(gradient_.begin(), gradient_.end(), Vec3{0.0, 0.0, 0.0});
  terms.add_gradient(coordinates, gradient_);
  return gradient_;
}

}  // namespace varnu::ff

#pragma once
// The one view of a force field that the optimiser has.

#include <span>

#include "coordinates.hpp"

namespace varnu::ff {

class ForceField {
 public:
  virtual ~ForceField() = default;

  // The total energy at the coordinates: the sum of the terms in list order.
  virtual double energy(std::span<const Vec3> coordinates) = 0;
  // The gradient at the coordinates: a view of the force field's own buffer, valid until the
  // next call on the same force field.
  virtual std::span<const Vec3> gradient(std::span<const Vec3> coordinates) = 0;
};

}  // namespace varnu::ff

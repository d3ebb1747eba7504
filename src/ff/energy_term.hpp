#pragma once
// The interface of one energy term: a few atom indices and parameters that give an energy and
// its analytic gradient at any coordinates.

#include <span>
#include <vector>

#include "coordinates.hpp"

namespace varnu::ff {

class EnergyTerm {
 public:
  virtual ~EnergyTerm() = default;

  // Whether the term acts on exactly the listed atoms (each term type defines the comparison).
  virtual bool same_atoms(std::vector<Index> atoms) const = 0;
  // The term's principal force constant, unchanged.
  virtual double force_constant() const = 0;
  // The term's energy; reads only the rows of its own atoms.
  virtual double energy(std::span<const Vec3> coordinates) const = 0;
  // Adds dE/dp of each of the term's atoms to that atom's row; never overwrites.
  virtual void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const = 0;
};

}  // namespace varnu::ff

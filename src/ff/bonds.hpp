#pragma once
// Bond stretching.

#include "ff/energy_term.hpp"

namespace varnu::ff {

// E = (k/2)(r - r0)².
class HarmonicBond final : public EnergyTerm {
 public:
  HarmonicBond(Index i, Index j, double r0, double k) : i(i), j(j), r0(r0), k(k) {}

  bool same_atoms(std::vector<Index> atoms) const override;
  double force_constant() const override;
  double energy(std::span<const Vec3> coordinates) const override;
  void add_gradient(std::span<const Vec3> coordinates, std::span<Vec3> gradient) const override;

  Index i;
  Index j;
  double r0;
  double k;
};

}  // namespace varnu::ff
